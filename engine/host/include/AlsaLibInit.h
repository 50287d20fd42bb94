#pragma once

// The host's one-time preparation of the ALSA library, called by the ALSA back-end's init.
void AlsaLibInit();
