package com.vexmar.graphics.cairo;

/** A cairo error, with cairo's own text for its status. */
public class CairoException extends RuntimeException {
    private static final long serialVersionUID = 1L;

    public CairoException(String message) {
        super(message);
    }
}
