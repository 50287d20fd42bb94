package com.vexmar.graphics;

/** The ink box and advance of a text, in the order cairo reports them. */
public final class TextExtents {
    public final double mXBearing;
    public final double mYBearing;
    public final double mWidth;
    public final double mHeight;
    public final double mXAdvance;
    public final double mYAdvance;

    public TextExtents(double xBearing, double yBearing, double width, double height, double xAdvance,
            double yAdvance) {
        mXBearing = xBearing;
        mYBearing = yBearing;
        mWidth = width;
        mHeight = height;
        mXAdvance = xAdvance;
        mYAdvance = yAdvance;
    }

    @Override
    public String toString() {
        return "TextExtents(" + mXBearing + ", " + mYBearing + ", " + mWidth + ", " + mHeight + ", " + mXAdvance
                + ", " + mYAdvance + ")";
    }
}
