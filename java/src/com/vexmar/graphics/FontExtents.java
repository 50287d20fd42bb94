package com.vexmar.graphics;

/** The metrics of a font at its size, in the order cairo reports them. */
public final class FontExtents {
    public final double mAscent;
    public final double mDescent;
    public final double mHeight;
    public final double mMaxXAdvance;
    public final double mMaxYAdvance;

    public FontExtents(double ascent, double descent, double height, double maxXAdvance, double maxYAdvance) {
        mAscent = ascent;
        mDescent = descent;
        mHeight = height;
        mMaxXAdvance = maxXAdvance;
        mMaxYAdvance = maxYAdvance;
    }

    @Override
    public String toString() {
        return "FontExtents(" + mAscent + ", " + mDescent + ", " + mHeight + ", " + mMaxXAdvance + ", "
                + mMaxYAdvance + ")";
    }
}
