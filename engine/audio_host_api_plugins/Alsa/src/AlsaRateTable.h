#pragma once

namespace zul::preferences {

// The sample rates Korvala offers and tries, in this order.
constexpr unsigned ALSA_TABLE_RATES[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

}  // namespace zul::preferences
