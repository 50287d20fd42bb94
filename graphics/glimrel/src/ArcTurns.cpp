#include "ArcTurns.h"

#include <cmath>

namespace graphics::glimrel {

namespace {

constexpr double kTurn = 2 * M_PI;
constexpr double kMostFullTurns = 2;

}  // namespace

ArcAngles withFewTurns(double start, double end, bool forward) {
    double const direction = forward ? 1 : -1;
    double const span = direction * (end - start);
    // Each angle divided first, so that the number of turns stays finite where the span is not.
    double const turns = direction * (end / kTurn - start / kTurn);
    if (std::isfinite(span) && (span < 0 || turns < kMostFullTurns + 1))
        return {start, end};  // cairo draws these as they are, or wraps them into one turn itself

    // As cairo itself reduces spans of tens of thousands of turns: the start and the rest of the last
    // turn modulo a turn.
    double const from = std::fmod(start, kTurn);
    double rest = std::fmod(direction * (std::fmod(end, kTurn) - from), kTurn);
    if (rest < 0)
        rest += kTurn;
    if (turns < 0)
        return {from, from + direction * rest};  // what cairo's wrapping gives, had the span not overflowed
    double const fullTurns = std::round(turns - rest / kTurn);
    double const keptTurns = std::fmod(fullTurns, 2) == 0 ? 2 : 1;
    return {from, from + direction * (rest + keptTurns * kTurn)};
}

}  // namespace graphics::glimrel
