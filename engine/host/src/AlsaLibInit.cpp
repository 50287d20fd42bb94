#include "AlsaLibInit.h"

#include "engine/host/HostControl.h"

// The test host has no ALSA state of its own to prepare; it only notes the call.
void AlsaLibInit() { engine::host::recordCall("AlsaLibInit"); }
