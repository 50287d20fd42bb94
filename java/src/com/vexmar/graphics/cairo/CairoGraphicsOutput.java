package com.vexmar.graphics.cairo;

import com.vexmar.base.geom.DoublePoint;
import com.vexmar.base.geom.DoubleRectangle;
import com.vexmar.base.geom.FloatRectangle;
import com.vexmar.graphics.FontExtents;
import com.vexmar.graphics.TextExtents;

/** Drawing through a cairo context; every handle is a cairo_t. */
public final class CairoGraphicsOutput {
    static {
        System.loadLibrary("glimrel");
    }

    private CairoGraphicsOutput() {}

    /** Caches the Java classes the natives build; call once before the natives that return objects. */
    public static native void init();

    public static native long create(long surface);
    public static native void dispose(long context);

    public static native void clip(long context);
    public static native void clipPreserve(long context);
    public static native void resetClip(long context);
    public static native void save(long context);
    public static native void restore(long context);
    public static native void newPath(long context);
    public static native void newSubPath(long context);
    public static native void closePath(long context);
    public static native void fill(long context);
    public static native void fillPreserve(long context);
    public static native void stroke(long context);
    public static native void strokePreserve(long context);
    public static native void paint(long context);

    public static native long copyPath(long context);
    public static native long copyPathFlat(long context);
    public static native void appendPath(long context, long path);

    public static native void setColor(long context, long pattern);
    public static native void setFontFace(long context, long fontFace);
    public static native void setScaledFont(long context, long scaledFont);

    public static native void setLineWidth(long context, double width);
    public static native void setMiterLimit(long context, double limit);
    public static native void setTolerance(long context, double tolerance);
    public static native void setFontSize(long context, double size);
    public static native void paintWithAlpha(long context, double alpha);
    public static native void rotate(long context, double radians);

    public static native void setFillRule(long context, int fillRule);
    public static native void setLineCap(long context, int lineCap);
    public static native void setLineJoin(long context, int lineJoin);
    public static native void setOperator(long context, int operator);
    public static native void setAntialiasMode(long context, int antialias);
    public static native void setImageFilter(long context, int filter);

    public static native void moveTo(long context, double x, double y);
    public static native void relMoveTo(long context, double dx, double dy);
    public static native void lineTo(long context, double x, double y);
    public static native void relLineTo(long context, double dx, double dy);
    public static native void scale(long context, double sx, double sy);
    public static native void translate(long context, double tx, double ty);

    public static native void rectangle(long context, double x, double y, double width, double height);
    public static native void setColor(long context, double red, double green, double blue, double alpha);
    public static native void arc(long context, double xc, double yc, double radius, double angle1, double angle2);
    public static native void arcNegative(long context, double xc, double yc, double radius, double angle1,
            double angle2);
    public static native void curveTo(long context, double x1, double y1, double x2, double y2, double x3,
            double y3);
    public static native void relCurveTo(long context, double dx1, double dy1, double dx2, double dy2, double dx3,
            double dy3);
    public static native void fillRectangle(long context, double x, double y, double width, double height,
            double red, double green, double blue, double alpha);

    public static native void mask(long context, long surface, double x, double y);
    public static native void setSourceSurface(long context, long surface, double x, double y);

    public static native boolean isInStroke(long context, double x, double y);
    public static native boolean isInFill(long context, double x, double y);
    public static native DoubleRectangle getClipBounds(long context);
    public static native FloatRectangle getFloatClipBounds(long context);
    public static native DoubleRectangle getStrokeExtents(long context);
    public static native DoubleRectangle getFillExtents(long context);
    public static native FontExtents getFontExtents(long context);
    public static native TextExtents getTextExtents(long context, String text);
    public static native void convertPositionToSurfacePosition(long context, DoublePoint point);

    public static native void showText(long context, String text);
    /** One line of LCD subpixel text in the colour, at the device scale, into the context's image surface. */
    public static native void drawText(long context, String text, int scale, double x, double y, double red,
            double green, double blue, double alpha);

    public static native void setDash(long context, double[] dashes, double offset);
}
