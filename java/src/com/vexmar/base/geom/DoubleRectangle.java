package com.vexmar.base.geom;

/** An axis-aligned rectangle in double precision: its top-left corner and its size. */
public final class DoubleRectangle {
    public final double mX;
    public final double mY;
    public final double mWidth;
    public final double mHeight;

    public DoubleRectangle(double x, double y, double width, double height) {
        mX = x;
        mY = y;
        mWidth = width;
        mHeight = height;
    }

    @Override
    public String toString() {
        return "DoubleRectangle(" + mX + ", " + mY + ", " + mWidth + ", " + mHeight + ")";
    }
}
