#pragma once

// The angles that cairo is given for an arc, so that it draws what the arc draws in bounded time.

namespace graphics::glimrel {

struct ArcAngles {
    double start;
    double end;
};

// How many full turns of one arc cairo still handles quickly. It flattens every turn anew, and a
// path's fill extents take time with the square of its turns times the lines of one turn (which
// grow with the square root of the radius on the device over the tolerance): at 2^15 for
// turns^2 x sqrt(radius / tolerance) they take about 30 ms at every radius. At least 2.
double mostFullTurns(double deviceRadius, double tolerance);

// The angles for an arc from start to end: forward is cairo_arc's direction, else
// cairo_arc_negative's; the angles are finite. They are start and end themselves for an arc of at
// most mostTurns full turns whose angles lie within 2^53: cairo draws those as they are (it splits
// an arc of more than pi at the midpoint of its angles, which rounds onto one of them once their
// doubles are 4 apart). Other arcs are given from their start's place on the circle, with the same
// rest of a turn, ending where their end angle puts them, and with as many full turns as they have,
// up to mostTurns or one fewer, whichever has the same count modulo 2: the even-odd fill covers what
// the whole arc covers, and a winding fill holds nearly all of the arc's winding.
ArcAngles anglesToDraw(double start, double end, bool forward, double mostTurns);

}  // namespace graphics::glimrel
