/*
 * The host-side base of each plug-in object. The constructor, the destructor and the two default
 * operations only record their calls. A flag set by failNextPluginConstruction makes exactly one
 * later construction throw.
 */
#include "zul/preferences/AudioHostApiPlugin.h"

#include "engine/host/HostControl.h"

#include "base/core/IOException.h"
#include "base/core/String.h"

#include <atomic>

namespace engine::host {

namespace {
std::atomic<bool> constructionMustFail{false};
}

void failNextPluginConstruction() { constructionMustFail = true; }

}  // namespace engine::host

namespace zul::preferences {

AudioHostApiPlugin::AudioHostApiPlugin() : mHostApi(nullptr) {
    // exchange reads the flag and clears it in one step, so only one construction fails, even
    // across threads.
    if (engine::host::constructionMustFail.exchange(false))
        throw base::core::IOException(base::core::String("The host refused to construct the plug-in"));
    engine::host::recordCall("AudioHostApiPlugin");
}

AudioHostApiPlugin::~AudioHostApiPlugin() { engine::host::recordCall("~AudioHostApiPlugin"); }

void AudioHostApiPlugin::updateClientsAndPorts() { engine::host::recordCall("updateClientsAndPorts (host)"); }

void AudioHostApiPlugin::getSelectableDevices() { engine::host::recordCall("getSelectableDevices (host)"); }

CombinedAudioHostApiBase* AudioHostApiPlugin::getAudioHostApi() const { return mHostApi; }

void AudioHostApiPlugin::setAudioHostApi(CombinedAudioHostApiBase* hostApi) { mHostApi = hostApi; }

}  // namespace zul::preferences
