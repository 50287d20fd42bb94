package com.vexmar.graphics.cairo;

import static org.junit.jupiter.api.Assertions.assertEquals;

import com.vexmar.base.geom.DoubleRectangle;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;

class CairoGraphicsOutputTest {
    @BeforeAll
    static void init() {
        CairoGraphicsOutput.init();
    }

    @Test
    void fillExtentsOfARectangleAreTheRectangle() {
        try (ImageTarget target = new ImageTarget(100, 100)) {
            CairoGraphicsOutput.rectangle(target.context, 10, 20, 30, 40);
            DoubleRectangle extents = CairoGraphicsOutput.getFillExtents(target.context);
            assertEquals(10, extents.mX);
            assertEquals(20, extents.mY);
            assertEquals(30, extents.mWidth);
            assertEquals(40, extents.mHeight);
        }
    }

    @Test
    void fillRectangleColoursItsPixels() {
        try (ImageTarget target = new ImageTarget(8, 8)) {
            CairoGraphicsOutput.fillRectangle(target.context, 2, 2, 4, 4, 1, 0, 0, 1);
            assertEquals(0xFFFF0000, target.pixel(3, 3));
            assertEquals(0, target.pixel(1, 1));
        }
    }
}
