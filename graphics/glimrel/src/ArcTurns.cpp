#include "ArcTurns.h"

#include <algorithm>
#include <cmath>

namespace graphics::glimrel {

namespace {

constexpr double kTurn = 2 * M_PI;
constexpr double kTurnCostLimit = 32768;     // 2^15, of turns^2 x sqrt(device radius / tolerance)
constexpr double kLargestExactAngle = 0x1p53;  // where doubles are still at most 1 apart

// The angle's place on the circle, within pi of 0, as the sine and cosine of the angle itself see it:
// a remainder by the double nearest 2 pi would drift from it by a radian at 1e16.
double placeOnCircle(double angle) { return std::atan2(std::sin(angle), std::cos(angle)); }

}  // namespace

double mostFullTurns(double deviceRadius, double tolerance) {
    double const linesFactor = std::max(1.0, std::sqrt(deviceRadius / tolerance));
    return std::max(2.0, std::floor(std::sqrt(kTurnCostLimit / linesFactor)));
}

ArcAngles anglesToDraw(double start, double end, bool forward, double mostTurns) {
    double const direction = forward ? 1 : -1;
    double const span = direction * (end - start);
    // Each angle divided first where the span overflows, so that the number of turns stays finite.
    double const turns = std::isfinite(span) ? span / kTurn : direction * (end / kTurn - start / kTurn);
    if (std::fabs(start) < kLargestExactAngle && std::fabs(end) < kLargestExactAngle && turns < mostTurns + 1)
        return {start, end};  // cairo draws these as they are, or wraps them into one turn itself

    double const from = placeOnCircle(start);
    double rest = std::fmod(direction * (placeOnCircle(end) - from), kTurn);
    if (rest < 0)
        rest += kTurn;
    if (turns < 0)
        return {from, from + direction * rest};  // what cairo's wrapping into one turn gives
    double const fullTurns = std::max(0.0, std::round(turns - rest / kTurn));
    double kept = fullTurns;
    if (fullTurns > mostTurns)
        kept = std::fmod(fullTurns, 2) == std::fmod(mostTurns, 2) ? mostTurns : mostTurns - 1;
    return {from, from + direction * (rest + kept * kTurn)};
}

}  // namespace graphics::glimrel
