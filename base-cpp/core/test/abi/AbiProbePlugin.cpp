// A plug-in built against the core headers only: every core operation it uses is bound at load
// time to the host process's copy, as the audio back-end plug-ins are.

#include "base/core/IOException.h"
#include "base/core/Object.h"
#include "base/core/String.h"
#include "base/core/StringBuilder.h"

namespace {

class PluginObject : public base::core::Object {
public:
    explicit PluginObject(int* destroyed) : mDestroyed(destroyed) {}
    ~PluginObject() override { ++*mDestroyed; }

private:
    int* mDestroyed;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) base::core::Object* abiProbeCreateObject(int* destroyed) {
    return new PluginObject(destroyed);
}

extern "C" __attribute__((visibility("default"))) void abiProbeThrow(int code) {
    throw base::core::IOException(base::core::StringBuilder() + "thrown in the plug-in: " + code);
}
