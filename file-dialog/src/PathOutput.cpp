#include "PathOutput.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace file_dialog {

namespace {
char const* const kWriteFailed = "Error writing file paths to output file\n";
}  // namespace

bool writeAll(int fd, std::string const& bytes) {
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<size_t>(n);
    }
    return true;
}

void printMessage(std::string const& message) {
    writeAll(STDOUT_FILENO, message);
}

int writePaths(std::vector<std::string> const& paths, std::optional<std::string> const& outputFile) {
    std::string text;
    for (auto const& path : paths) {
        if (&path != &paths.front())
            text += '\n';
        text += path;
    }

    if (!outputFile)
        return writeAll(STDOUT_FILENO, text) ? 0 : 1;

    // Only a regular file, old or new, takes the paths: a FIFO would hold the open until a reader
    // came, with the dialog still on screen, and a device or socket gives the application nothing
    // to read back. O_NONBLOCK makes a FIFO without a reader fail at once (ENXIO, as a socket does).
    int fd = open(outputFile->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) {
        printMessage(errno == ENXIO ? kWriteFailed : "Could not open output file for writing\n");
        return 1;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || !writeAll(fd, text)) {
        printMessage(kWriteFailed);
        close(fd);
        return 1;
    }
    if (close(fd) != 0) {
        printMessage("Error closing output file containing selected file paths");
        return 1;
    }
    return 0;
}

}  // namespace file_dialog
