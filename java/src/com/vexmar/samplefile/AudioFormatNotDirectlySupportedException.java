package com.vexmar.samplefile;

/** The file's sample encoding is one the native decoder does not convert itself. */
public class AudioFormatNotDirectlySupportedException extends java.io.IOException {
    private static final long serialVersionUID = 1L;

    public AudioFormatNotDirectlySupportedException(String message) {
        super(message);
    }
}
