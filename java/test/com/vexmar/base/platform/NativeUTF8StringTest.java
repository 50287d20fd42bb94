package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;

import java.nio.charset.StandardCharsets;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;

class NativeUTF8StringTest {
    static int order(String a, String b, boolean ignoreCase) {
        byte[] bytesA = a.getBytes(StandardCharsets.UTF_8);
        byte[] bytesB = b.getBytes(StandardCharsets.UTF_8);
        long blockA = NativeUTF8String.create(bytesA);
        long blockB = NativeUTF8String.create(bytesB);
        try {
            return ignoreCase
                    ? NativeUTF8String.compareIgnoreCase(blockA, bytesA.length, blockB, bytesB.length)
                    : NativeUTF8String.compare(blockA, bytesA.length, blockB, bytesB.length);
        } finally {
            NativeUTF8String.dispose(blockA);
            NativeUTF8String.dispose(blockB);
        }
    }

    // Ignoring case, differing bytes pass through the C library's toupper and tolower, which in
    // the C and UTF-8 locales turn the signed bytes of non-ASCII text into 128..254.
    @ParameterizedTest(name = "\"{0}\" : \"{1}\" -> {2}, ignoring case {3}")
    @CsvSource(delimiter = '|', value = {
        "abc     | abd      | -1  | -1",
        "ab      | abc      | -1  | -1",
        "Hello   | hELLO    | -32 | 0",
        "\u00e9  | a        | -158 | 98",
        "\uD83C\uDFB5 | \uD83C\uDFB6 | -1 | -1",
        "same    | same     | 0   | 0",
        "''      | x        | -1  | -1",
    })
    void ordersByteBySignedByte(String a, String b, int exact, int ignoringCase) {
        assertEquals(exact, order(a, b, false));
        assertEquals(ignoringCase, order(a, b, true));
    }

    @Test
    void keepsItsOwnCopyOfTheBytes() {
        byte[] bytes = "copy".getBytes(StandardCharsets.UTF_8);
        long block = NativeUTF8String.create(bytes);
        assertNotEquals(0, block);
        bytes[0] = 'X';
        long expected = NativeUTF8String.create("copy".getBytes(StandardCharsets.UTF_8));
        assertEquals(0, NativeUTF8String.compare(block, 4, expected, 4));
        NativeUTF8String.dispose(block);
        NativeUTF8String.dispose(expected);
    }

    // 0 is what create returns when memory runs out: it holds no bytes and orders as the empty
    // text. In a peer, which used to die of SIGSEGV.
    @Test
    void theBlock0OrdersAsTheEmptyText() throws Exception {
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            assertEquals("0 0", peer.call("handle-0 text-compare"));
            assertEquals("-3 3", peer.call("handle-0 text-compare-with-text"));
        }
    }

    @Test
    void emptyArrayGivesADisposableBlock() {
        NativeUTF8String.dispose(NativeUTF8String.create(new byte[0]));
    }

    @Test
    void nullArrayRaisesNullPointerException() {
        assertThrows(NullPointerException.class, () -> NativeUTF8String.create(null));
    }
}
