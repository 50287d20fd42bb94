package com.vexmar.base.geom;

/** A mutable point in double precision; natives read and write its fields in place. */
public final class DoublePoint {
    public double mX;
    public double mY;

    public DoublePoint(double x, double y) {
        mX = x;
        mY = y;
    }

    @Override
    public String toString() {
        return "DoublePoint(" + mX + ", " + mY + ")";
    }
}
