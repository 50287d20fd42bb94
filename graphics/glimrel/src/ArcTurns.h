#pragma once

// The angles that cairo is given for an arc, so that it draws what the arc draws in few turns.

namespace graphics::glimrel {

struct ArcAngles {
    double start;
    double end;
};

// cairo draws an arc as many full circles as its span holds, then the rest, and a fill takes time
// with the square of their number. Each circle beyond the first adds one to the winding number of
// the whole disc and nothing else, so beyond two of them the arc is given with one or two (the same
// number modulo 2): winding and even-odd fills and strokes cover what they covered, only their
// antialiased edges take less of each circle's slightly different flattening. Spans that overflow to
// infinity are reduced the same way (cairo aborts on them, or loops). Arcs of up to two full turns,
// and arcs that cairo wraps back into one turn, are passed unchanged. The angles are finite; forward
// is cairo_arc's direction, else cairo_arc_negative's.
ArcAngles withFewTurns(double start, double end, bool forward);

}  // namespace graphics::glimrel
