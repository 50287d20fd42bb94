// A host call reaches an idle loop whenever it comes. The library's pa_mainloop_iterate and
// pa_mainloop_wakeup are wrapped here (this program exports its names, so the plug-in binds to
// these): the test holds the loop thread where one iteration has ended and the next has not yet
// begun to poll, until a host thread has tried to wake it.

#include "PurniselDeviceFixture.h"

#include <dlfcn.h>
#include <pulse/mainloop.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<bool> gHoldNextIteration{false};
std::atomic<bool> gHolding{false};
std::atomic<int> gWakeUps{0};
std::atomic<pa_mainloop*> gLastLoop{nullptr};

template <class Function>
Function libraryFunction(char const* name) {
    void* const library = ::dlopen("libpulse.so.0", RTLD_NOW | RTLD_NOLOAD);
    return reinterpret_cast<Function>(::dlsym(library, name));
}

void realWakeUp(pa_mainloop* loop) {
    static auto const wakeUp = libraryFunction<void (*)(pa_mainloop*)>("pa_mainloop_wakeup");
    wakeUp(loop);
}

}  // namespace

extern "C" int pa_mainloop_iterate(pa_mainloop* loop, int block, int* result) {
    static auto const iterate = libraryFunction<int (*)(pa_mainloop*, int, int*)>("pa_mainloop_iterate");
    gLastLoop.store(loop);
    if (gHoldNextIteration.exchange(false)) {
        int const wakeUps = gWakeUps.load();
        gHolding.store(true);
        base::core::testing::waitFor([&] { return gWakeUps.load() > wakeUps; });
        gHolding.store(false);
    }
    return iterate(loop, block, result);
}

extern "C" void pa_mainloop_wakeup(pa_mainloop* loop) {
    realWakeUp(loop);
    gWakeUps.fetch_add(1);
}

namespace zul::preferences {
namespace {

using base::core::SmartPtr;
using base::core::testing::waitFor;
using testing::MonitorRecorder;
using testing::PurniselDevice;
using testing::trailingSilentFrames;

TEST_F(PurniselDevice, ReachesAnIdleLoopThatWasBetweenTwoIterations) {
    MonitorRecorder monitor(mServer);
    SmartPtr<engine::IoDevice> device = createDevice();
    device->doOpen();
    device->start();
    waitForCycles(3);
    device->stop();
    // Corked: the server has nothing more to say, and the loop polls until someone wakes it.
    ASSERT_TRUE(waitFor([&] { return trailingSilentFrames(monitor.samples()) >= 4800; }));

    // One wake-up lets the loop end its poll; it is then held before its next one until the host
    // thread's own wake-up has come and gone.
    gHoldNextIteration.store(true);
    realWakeUp(gLastLoop.load());
    ASSERT_TRUE(waitFor([] { return gHolding.load(); }));
    std::atomic<bool> closed{false};
    std::thread host([&] {
        device->close();
        closed.store(true);
    });
    bool const reached = waitFor([&] { return closed.load(); }, std::chrono::seconds(5));
    if (!reached)
        realWakeUp(gLastLoop.load());  // the loop polls now: this wake-up lets close go on
    host.join();
    EXPECT_TRUE(reached) << "close waited for a loop that was not woken";
    EXPECT_EQ(testing::pulseThreadCount(), 0);
}

}  // namespace
}  // namespace zul::preferences
