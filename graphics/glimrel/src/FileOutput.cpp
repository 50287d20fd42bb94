#include "FileOutput.h"

#include "GraphicsBridge.h"

#include "base/platform/RegularFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <utility>

namespace graphics::glimrel {

namespace {

// One output file: its descriptor and whether a write to it has failed.
class OutputFile {
public:
    explicit OutputFile(int fd) : mFd(fd) {}
    ~OutputFile() { close(); }
    OutputFile(OutputFile const&) = delete;
    OutputFile& operator=(OutputFile const&) = delete;

    // Null when the file cannot be created, or the path names something else than a regular file.
    static std::unique_ptr<OutputFile> open(char const* path) {
        int const fd = base::platform::openRegularFile(path, O_WRONLY | O_CREAT | O_TRUNC);
        return fd < 0 ? nullptr : std::make_unique<OutputFile>(fd);
    }

    // cairo's write function over an OutputFile.
    static cairo_status_t write(void* closure, unsigned char const* data, unsigned int length) {
        auto* file = static_cast<OutputFile*>(closure);
        while (length > 0 && !file->mFailed) {
            ssize_t const written = ::write(file->mFd, data, length);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0) {
                file->mFailed = true;
                break;
            }
            data += written;
            length -= static_cast<unsigned int>(written);
        }
        return file->mFailed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
    }

    // Closes the file: a write error when a write or the close failed (a file system may report
    // the loss of written data only at the close).
    cairo_status_t close() {
        if (mFd >= 0) {
            // Linux releases the descriptor even when close reports EINTR: never retry.
            if (::close(mFd) != 0)
                mFailed = true;
            mFd = -1;
        }
        return mFailed ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
    }

private:
    int mFd;
    bool mFailed = false;
};

cairo_user_data_key_t const kOutputFileKey = {};

// The first write failure of a file surface freed on this thread and not yet raised.
thread_local cairo_status_t tFailedFileSurfaceStatus = CAIRO_STATUS_SUCCESS;

// cairo frees a surface's user data after finishing the surface, so the document is complete here.
void closeFileOfFreedSurface(void* closure) {
    std::unique_ptr<OutputFile> file(static_cast<OutputFile*>(closure));
    cairo_status_t const status = file->close();
    if (tFailedFileSurfaceStatus == CAIRO_STATUS_SUCCESS)
        tFailedFileSurfaceStatus = status;
}

}  // namespace

cairo_surface_t* createFileSurface(char const* path, double width, double height,
                                   StreamSurfaceFactory forStream, FileSurfaceFactory forFileName) {
    std::unique_ptr<OutputFile> file = path ? OutputFile::open(path) : nullptr;
    // No file has an empty name: cairo's surface in error for a file it cannot open.
    if (!file)
        return forFileName("", width, height);
    cairo_surface_t* surface = forStream(OutputFile::write, file.get(), width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        return surface;  // cairo made no surface that would write: the file is closed here
    if (cairo_surface_set_user_data(surface, &kOutputFileKey, file.get(), closeFileOfFreedSurface) !=
        CAIRO_STATUS_SUCCESS) {
        // No memory to tie the file to the surface: finished while the file is still there.
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
        return forFileName("", width, height);
    }
    file.release();
    return surface;
}

cairo_status_t writePngFile(cairo_surface_t* surface, char const* path) {
    std::unique_ptr<OutputFile> file = OutputFile::open(path);
    if (!file)
        return CAIRO_STATUS_WRITE_ERROR;  // as cairo reports a file it cannot open
    cairo_status_t const status = cairo_surface_write_to_png_stream(surface, OutputFile::write, file.get());
    cairo_status_t const closed = file->close();
    return status != CAIRO_STATUS_SUCCESS ? status : closed;
}

void throwIfFileSurfaceWriteFailed(JNIEnv* env) {
    cairo_status_t const status = std::exchange(tFailedFileSurfaceStatus, CAIRO_STATUS_SUCCESS);
    if (!env->ExceptionCheck())
        throwIfCairoStatus(env, status);
}

}  // namespace graphics::glimrel
