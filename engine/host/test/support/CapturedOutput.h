#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace engine::host::testing {

// One line of base::core::log: its severity name and its message (which may span several lines).
struct LogLine {
    std::string severity;
    std::string message;
    bool operator==(LogLine const& other) const { return severity == other.severity && message == other.message; }
};

// Redirects the process's standard output and standard error into files while it lives, so that
// a test sees the log lines and the dumps a plug-in writes.
class CapturedOutput {
public:
    CapturedOutput();
    ~CapturedOutput();
    CapturedOutput(CapturedOutput const&) = delete;
    CapturedOutput& operator=(CapturedOutput const&) = delete;

    // Ends the capture (once); the texts stay readable.
    void stop();
    std::string const& out();
    std::string const& err();
    // The log lines written to standard output, in order.
    std::vector<LogLine> logLines();

private:
    struct Stream {
        explicit Stream(int descriptor) : fd(descriptor) {}
        int fd;
        int saved = -1;
        std::string path;
        std::string text;
    };
    void begin(Stream& stream);
    void end(Stream& stream);

    Stream mOut{1};
    Stream mErr{2};
    bool mStopped = false;
};

// "severity message" for each line, for compact comparisons in tests.
std::vector<std::string> describe(std::vector<LogLine> const& lines);

void PrintTo(LogLine const& line, std::ostream* out);

}  // namespace engine::host::testing
