/*
 * Sends standard output and standard error to temporary files for the life of a CapturedOutput.
 * The constructor redirects descriptors 1 and 2. The first out, err or logLines call, or the
 * destructor, runs stop, which restores them and reads each file into its text. logLines then
 * splits the captured standard output into LogLine records at each log header.
 */
#include "CapturedOutput.h"

#include "TempDirectory.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <ostream>
#include <regex>
#include <stdexcept>
#include <unistd.h>

namespace engine::host::testing {

CapturedOutput::CapturedOutput() {
    begin(mOut);
    begin(mErr);
}

CapturedOutput::~CapturedOutput() { stop(); }

void CapturedOutput::begin(Stream& stream) {
    char name[] = "/tmp/captured-output-XXXXXX";
    int const fd = ::mkostemp(name, O_CLOEXEC);
    if (fd < 0)
        throw std::runtime_error("mkostemp failed");
    stream.path = name;
    // Flushing first sends bytes buffered before the switch to the old target, not into the file.
    std::fflush(stream.fd == 1 ? stdout : stderr);
    stream.saved = ::dup(stream.fd);
    ::dup2(fd, stream.fd);
    ::close(fd);
}

void CapturedOutput::end(Stream& stream) {
    // Output still buffered from the capture must reach the file before the descriptor is restored
    // and the file is read.
    std::fflush(stream.fd == 1 ? stdout : stderr);
    ::dup2(stream.saved, stream.fd);
    ::close(stream.saved);
    stream.text = base::core::testing::readFileBytes(stream.path);
    ::unlink(stream.path.c_str());
}

void CapturedOutput::stop() {
    // A second stop would restore from a saved descriptor that end has already closed, and would
    // read a file already unlinked.
    if (mStopped)
        return;
    mStopped = true;
    end(mOut);
    end(mErr);
}

std::string const& CapturedOutput::out() {
    stop();
    return mOut.text;
}

std::string const& CapturedOutput::err() {
    stop();
    return mErr.text;
}

std::vector<LogLine> CapturedOutput::logLines() {
    std::string const& text = out();
    // A line starts with "[date time.mmm severity] " at the start of the text or after a line feed;
    // anything up to the next such start belongs to its message.
    std::regex const header(R"((?:^|\n)\[\d+-\d+-\d+ \d+:\d+:\d+\.\d{3} (\w+)\] )");
    std::vector<LogLine> lines;
    std::sregex_iterator it(text.begin(), text.end(), header), endIt;
    // All header matches are collected first so that each message can end where the next header's
    // match begins.
    std::vector<std::smatch> starts(it, endIt);
    for (std::size_t i = 0; i < starts.size(); ++i) {
        std::size_t const begin = std::size_t(starts[i].position(0) + starts[i].length(0));
        // The next match starts at its leading line feed, so the message stops before it; the last
        // message runs to the text's end, and any final line feed is dropped below.
        std::size_t const end = i + 1 < starts.size() ? std::size_t(starts[i + 1].position(0)) : text.size();
        std::string message = text.substr(begin, end - begin);
        if (!message.empty() && message.back() == '\n')
            message.pop_back();
        lines.push_back({starts[i][1].str(), message});
    }
    return lines;
}

std::vector<std::string> describe(std::vector<LogLine> const& lines) {
    std::vector<std::string> described;
    for (LogLine const& line : lines)
        described.push_back(line.severity + " " + line.message);
    return described;
}

void PrintTo(LogLine const& line, std::ostream* out) { *out << line.severity << " " << line.message; }

}  // namespace engine::host::testing
