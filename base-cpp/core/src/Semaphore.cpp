#include "base/core/Semaphore.h"

#include "base/core/Assertions.h"
#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/PosixResources.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"
#include "base/core/UUID.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

namespace base::core {

namespace {

constexpr char const* RESOURCE_KIND = "sem";
// A taken name means another semaphore, perhaps of a live process: never unlink it, draw again.
constexpr int MAX_NAME_ATTEMPTS = 8;
// Longer waits are capped so that the deadline stays within 64-bit nanoseconds (about 31 years).
constexpr double MAX_TIMEOUT_SECONDS = 1e9;
constexpr int64_t NANOS_PER_SECOND = 1000000000;

[[noreturn]] void throwCreationFailure(char const* what, String const& name, String const& reason) {
    String const message(StringBuilder() + what + name + ": " + reason);
    log(String(), error, message);
    throw IOException(message);
}

[[noreturn]] void throwCreationFailure(char const* what, String const& name) {
    throwCreationFailure(what, name, getSystemError());
}

// Where the C library keeps the semaphore of a name it accepted: "/x" is /dev/shm/sem.x.
std::string objectPathOf(std::string const& name) {
    std::string::size_type const start = name.find_first_not_of('/');
    return "/dev/shm/sem." + (start == std::string::npos ? std::string() : name.substr(start));
}

// Empty when the kernel can read the bytes: it copies them into a pipe and reports EFAULT where
// a read of ours would end the process with SIGBUS.
String unreadableReason(void const* address, size_t length) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0)
        return String(StringBuilder() + "could not look at the object: " + getSystemError());
    ssize_t written;
    do
        written = write(pipeEnds[1], address, length);
    while (written < 0 && errno == EINTR);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    return written == static_cast<ssize_t>(length) ? String()
                                                    : String("the object of that name cannot be read as a semaphore");
}

// sem_open maps whatever regular file carries the name, of any size, and a semaphore whose file
// holds less than a page of it ends the process (SIGBUS) at its first use. Any local user can
// plant such a file under a name before the name is used. So a client looks at the file by its
// name (a regular file of at least a semaphore's size), and at the mapping itself, since the file
// may have been swapped for another between sem_open and that look. Empty when both are sound.
// A file that its owner truncates later is beyond what this can see.
String notASemaphoreReason(std::string const& name, sem_t const* mapped) {
    int const object = open(objectPathOf(name).c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (object >= 0) {  // else gone already: unlinked by its server, which a client may outlive
        struct stat status;
        bool const isSemaphore = fstat(object, &status) == 0 && S_ISREG(status.st_mode)
                                 && static_cast<uint64_t>(status.st_size) >= sizeof(sem_t);
        close(object);
        if (!isSemaphore)
            return String("the object of that name is not a semaphore");
    }
    return unreadableReason(mapped, sizeof(sem_t));
}

[[noreturn]] void throwWaitFailure() {
    throw IOException(StringBuilder() + "Error waiting for semaphore: " + getSystemError());
}

}  // namespace

Semaphore::Semaphore(int initialCount) : mHandle(nullptr), mKind(UNNAMED) {
    mHandle = static_cast<sem_t*>(malloc(sizeof(sem_t)));
    if (!mHandle)
        throw IOException("Failed to allocate memory for semaphore");
    if (sem_init(mHandle, 0, static_cast<unsigned>(initialCount)) != 0) {
        free(mHandle);
        mHandle = nullptr;
        throw IOException("Could not initialize semaphore");
    }
}

Semaphore::Semaphore(sem_t* handle, String const& name, SemaphoreKind kind)
    : mHandle(handle), mSemaphoreName(name), mKind(kind) {}

Semaphore::~Semaphore() {
    switch (mKind) {
    case UNNAMED:
        sem_destroy(mHandle);
        free(mHandle);
        break;
    case NAMED_CLIENT:
        sem_close(mHandle);
        break;
    case NAMED_SERVER:
        sem_unlink(mSemaphoreName.getStdString().c_str());
        unregisterPosixResource(mSemaphoreName, RESOURCE_KIND);
        sem_close(mHandle);
        break;
    }
    mHandle = nullptr;
    mSemaphoreName = String();
}

Semaphore* Semaphore::createNamedServer(int initialCount) {
    for (int attempt = 1;; ++attempt) {
        UUID uuid;
        uuid.generate();
        String const name(StringBuilder() + "/" + uuid);
        sem_t* const handle = sem_open(name.getStdString().c_str(), O_CREAT | O_EXCL, 0600, initialCount);
        if (handle != SEM_FAILED) {
            registerPosixResource(name, RESOURCE_KIND);
            return new Semaphore(handle, name, NAMED_SERVER);
        }
        if (errno != EEXIST || attempt == MAX_NAME_ATTEMPTS)
            throwCreationFailure("Could not create named server semaphore ", name);
    }
}

Semaphore* Semaphore::createNamedClient(String const& name) {
    std::string const systemName = name.getStdString();
    sem_t* const handle = sem_open(systemName.c_str(), 0);
    if (handle == SEM_FAILED)
        throwCreationFailure("Could not create named client semaphore ", name);
    String const reason = notASemaphoreReason(systemName, handle);
    if (!reason.isEmpty()) {
        sem_close(handle);
        throwCreationFailure("Could not create named client semaphore ", name, reason);
    }
    return new Semaphore(handle, name, NAMED_CLIENT);
}

void Semaphore::acquire() {
    while (sem_wait(mHandle) != 0) {
        if (errno != EINTR && errno != EAGAIN)
            throwWaitFailure();
    }
}

bool Semaphore::tryAcquire() {
    while (sem_trywait(mHandle) != 0) {
        if (errno == EAGAIN)
            return false;
        if (errno != EINTR)
            throwWaitFailure();
    }
    return true;
}

bool Semaphore::tryAcquire(double seconds) {
    if (!(seconds > 0))
        seconds = 0;
    if (seconds > MAX_TIMEOUT_SECONDS)
        seconds = MAX_TIMEOUT_SECONDS;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    int64_t const nanos = now.tv_nsec + static_cast<int64_t>(seconds * 1e9);
    timespec deadline;
    deadline.tv_sec = now.tv_sec + nanos / NANOS_PER_SECOND;
    deadline.tv_nsec = nanos % NANOS_PER_SECOND;
    return tryAcquireUntil(deadline);
}

bool Semaphore::tryAcquireUntil(timespec const& deadline) {
    while (sem_clockwait(mHandle, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == ETIMEDOUT)
            return false;
        if (errno != EINTR && errno != EAGAIN)
            throwWaitFailure();
    }
    return true;
}

void Semaphore::release(int count) {
    for (int i = 0; i < count; ++i) {
        int const result = sem_post(mHandle);
        if (result == 0)
            continue;
        // A post past the maximum is the caller's mistake, which any process sharing the
        // semaphore can make: reported to it, with the count left at the maximum.
        if (errno == EOVERFLOW)
            throw IOException(StringBuilder() + "Could not release semaphore: its count reached the maximum of "
                              + SEM_VALUE_MAX + " with " + i + " of " + count + " releases made");
        abort(StringBuilder() + "Fatal state: sem_post() failed with error " + result + ": " + getSystemError(),
              __FILE__, __LINE__);
    }
}

}  // namespace base::core
