#include "FailingAssertionsFile.h"

#include "base/core/Assertions.h"
#include "base/core/Environment.h"
#include "base/core/FileOutputStream.h"
#include "base/core/FilePath.h"
#include "base/core/IOException.h"
#include "base/core/LocalFileSystem.h"
#include "base/core/Mutex.h"
#include "base/core/StandardStreams.h"
#include "base/core/StringBuilder.h"
#include "base/core/ThreadSafeOutputStream.h"
#include "SystemText.h"

#include <atomic>

namespace base::core {

namespace {

constexpr uint64_t FILE_BUFFER_SIZE = 4096;

// Singletons that a thread may still use while the process exits: never destroyed.
RecursiveMutex& openingMutex() {
    static RecursiveMutex* const mutex = new RecursiveMutex();
    return *mutex;
}
std::atomic<OutputStream*> fileStream{nullptr};
bool openingAttempted = false;

OutputStream* openFile() {
    bool found = false;
    String const path = getSettingEnvVar("VEXMAR_CPP_ASSERTS_FILE", &found);
    if (!found || path.isEmpty())
        return nullptr;
    try {
        LocalFileSystem::INSTANCE.createDirectories(LocalFileSystem::filePathFromNative(path).getParent());
        SmartPtr<OutputStream> file = FileOutputStream::create(path, true, TextEncoding::getUTF8(), FILE_BUFFER_SIZE);
        ThreadSafeOutputStream* const stream = new ThreadSafeOutputStream(file.get(), true);
        stream->incrementRefCount();  // held for the life of the process, never released
        getOut()->writeLine(StringBuilder() + "Failing assertions for " + " process " + getProcessId()
                            + " will be written to " + path);
        return stream;
    } catch (IOException const& e) {
        getError()->writeLine(StringBuilder() + "Error creating file for writing failing assertions to file " + path
                              + ": " + e.getMessage());
        return nullptr;
    }
}

// A tab, then the field; tabs and line feeds inside it become spaces so that a record stays one
// tab-separated line.
void appendField(StringBuilder& record, String const& text) {
    record.append(Char(0x09));
    for (unsigned long i = 0, n = text.getLength(); i < n; ++i) {
        Char const c = text[i];
        record.append(c == 0x09 || c == 0x0A ? Char(0x20) : c);
    }
}

}  // namespace

bool writeFailingAssertion(String const& condition, String const& message, char const* file, int line) {
    OutputStream* stream = fileStream.load(std::memory_order_acquire);
    if (!stream) {
        ScopedMutexLock lock(openingMutex());
        stream = fileStream.load(std::memory_order_acquire);
        if (!stream && !openingAttempted) {
            openingAttempted = true;
            stream = openFile();
            fileStream.store(stream, std::memory_order_release);
        }
        if (!stream)
            return false;
    }
    // Five fields, the first one empty: the line begins with a tab.
    StringBuilder record;
    appendField(record, String(file));
    appendField(record, String::fromInt(line, 10));
    appendField(record, condition);
    appendField(record, message);
    stream->writeLine(record);
    return !debuggerAttached;
}

}  // namespace base::core
