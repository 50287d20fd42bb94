#include "base/core/Semaphore.h"

#include "base/core/Assertions.h"
#include "base/core/IOException.h"
#include "base/core/Log.h"
#include "base/core/PosixResources.h"
#include "base/core/StringBuilder.h"
#include "base/core/SystemError.h"
#include "base/core/UUID.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdlib>

namespace base::core {

namespace {

constexpr char const* RESOURCE_KIND = "sem";
// A taken name means another semaphore, perhaps of a live process: never unlink it, draw again.
constexpr int MAX_NAME_ATTEMPTS = 8;
// Longer waits are capped so that the deadline stays within 64-bit nanoseconds (about 31 years).
constexpr double MAX_TIMEOUT_SECONDS = 1e9;
constexpr int64_t NANOS_PER_SECOND = 1000000000;

[[noreturn]] void throwCreationFailure(char const* what, String const& name) {
    String const message(StringBuilder() + what + name + ": " + getSystemError());
    log(String(), error, message);
    throw IOException(message);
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
    sem_t* const handle = sem_open(name.getStdString().c_str(), 0);
    if (handle == SEM_FAILED)
        throwCreationFailure("Could not create named client semaphore ", name);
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
        if (result == -1)
            abort(StringBuilder() + "Fatal state: sem_post() failed with error " + result + ": " + getSystemError(),
                  __FILE__, __LINE__);
    }
}

}  // namespace base::core
