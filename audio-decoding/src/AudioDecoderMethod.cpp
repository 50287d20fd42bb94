#include "dsp/AudioDecoderMethod.h"

#include "base/core/BaseOffsetInputStream.h"
#include "base/core/BufferedInputStream.h"
#include "base/core/FileInputStream.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"
#include "base/core/TextEncoding.h"
#include "base/platform/RegularFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>

namespace dsp {

using base::core::InputStream;
using base::core::SmartPtr;

namespace {

constexpr uint64_t kFileBufferBytes = 1024;

// The core file stream's message for a file it could not open.
base::core::IOException openError(base::core::String const& path, base::core::String const& reason) {
    return base::core::IOException(base::core::StringBuilder() + "Could not open file \"" + path + "\":" + reason);
}

// The file at the path, when it is a regular file: opening a FIFO that has an audio file's name
// would wait for a writer for ever, and opening a device could act on it.
SmartPtr<InputStream> openAudioFile(base::core::String const& path) {
    std::string const native = path.getStdString();
    if (native.find('\0') != std::string::npos) {
        errno = EINVAL;  // cut short at the zero byte, the path would name another file
        throw openError(path, base::core::getSystemError());
    }
    int const fd = base::platform::openRegularFile(native.c_str(), O_RDONLY);
    if (fd < 0)
        throw openError(path, errno == EINVAL ? base::core::String("Not a regular file") : base::core::getSystemError());
    return SmartPtr<InputStream>(new base::core::FileInputStream(fd, path, base::core::TextEncoding::getUTF8()));
}

}  // namespace

SmartPtr<AudioFrameReader> AudioDecoderMethod::open(base::core::String const& path, uint64_t offset) {
    SmartPtr<InputStream> const file = openAudioFile(path);
    SmartPtr<InputStream> stream(new base::core::BufferedInputStream(file.get(), kFileBufferBytes));
    if (offset != 0)
        stream = base::core::BaseOffsetInputStream::create(stream, offset, true);
    return open(stream);
}

}  // namespace dsp
