package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import java.util.Map;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import org.junit.jupiter.params.provider.ValueSource;

class NativeSearchTermTest {
    @TempDir
    Path folder;

    /** The results of the three searches, "exact ignoreCase word", for the term in the text. */
    static String search(String term, String text) {
        long matcher = NativeSearchTerm.create(term, term.toLowerCase(Locale.ROOT), term.toUpperCase(Locale.ROOT));
        assertNotEquals(0, matcher);
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        long block = NativeUTF8String.create(bytes);
        try {
            return NativeSearchTerm.isContainedIn(matcher, block, bytes.length) + " "
                    + NativeSearchTerm.isContainedInIgnoreCase(matcher, block, bytes.length) + " "
                    + NativeSearchTerm.isContainedAsWordIn(matcher, block, bytes.length);
        } finally {
            NativeUTF8String.dispose(block);
            NativeSearchTerm.dispose(matcher);
        }
    }

    @ParameterizedTest(name = "\"{0}\" in \"{1}\": {2}")
    @CsvSource(delimiter = '|', value = {
        "cafe             | My CaFe             | false true true",
        "caf\u00e9        | un CAF\u00c9 noir   | false true true",
        "caf\u00e9        | un caf\u00e9        | true true true",
        "\uD83C\uDFB5     | la \uD83C\uDFB5 do  | true true false",
        "la \uD83C\uDFB5  | do la \uD83C\uDFB5  | true true true",
        "file             | openFile            | false true true",
        "file             | my_file             | true true true",
        "file             | file1               | true true true",
        "file             | profile             | true true false",
        "ile              | File                | true true false",
        "end              | the end             | true true true",
        "longer           | long                | false false false",
        "''               | ''                  | true true true",
        "''               | text                | true true true",
    })
    void searchesAsTheCasesExpect(String term, String text, String expected) {
        assertEquals(expected, search(term, text));
    }

    // A term was cut to its first 1024 bytes, and found where only those stood.
    @ParameterizedTest(name = "{0} bytes")
    @ValueSource(ints = {1025, 5000})
    void longTermsAreMatchedWhole(int length) {
        String term = "A".repeat(length - 1) + "B";
        assertEquals("false false false", search(term, "A".repeat(length - 1) + "C"));
        assertEquals("true true true", search(term, "A".repeat(length - 1) + "B"));
        assertEquals("false true true", search(term, "a".repeat(length - 1) + "b"));
    }

    // The address 0 (a failed allocation or mapping) holds no bytes. In a peer, which used to
    // die of SIGSEGV.
    @Test
    void theAddress0HoldsNoBytes() throws Exception {
        try (PeerJvm peer = PeerJvm.start(Map.of())) {
            assertEquals("false false false", peer.call("handle-0 search-in-address-0"));
        }
    }

    @Test
    void findsATermInAMappedFile() throws Exception {
        Path file = Files.writeString(folder.resolve("notes.txt"), "x".repeat(5000) + " Kadenz");
        long mapping = MemoryMappedFile.mapFile(file.toString(), false);
        long matcher = NativeSearchTerm.create("kadenz", "kadenz", "KADENZ");
        long address = MemoryMappedFile.getAddress(mapping);
        int length = (int) MemoryMappedFile.getLength(mapping);
        assertFalse(NativeSearchTerm.isContainedIn(matcher, address, length));
        assertTrue(NativeSearchTerm.isContainedInIgnoreCase(matcher, address, length));
        assertTrue(NativeSearchTerm.isContainedAsWordIn(matcher, address, length));
        assertFalse(NativeSearchTerm.isContainedAsWordIn(matcher, address, length - 1));
        NativeSearchTerm.dispose(matcher);
        assertTrue(MemoryMappedFile.unmap(mapping));
    }

    @Test
    void termWithACharacterZeroIsNoTermAndFindsNothing() {
        long matcher = NativeSearchTerm.create("a\0b", "a\0b", "A\0B");
        assertEquals(0, matcher);
        long block = NativeUTF8String.create(new byte[] {'a', 0, 'b'});
        assertFalse(NativeSearchTerm.isContainedIn(matcher, block, 3));
        assertFalse(NativeSearchTerm.isContainedInIgnoreCase(matcher, block, 3));
        assertFalse(NativeSearchTerm.isContainedAsWordIn(matcher, block, 3));
        NativeSearchTerm.dispose(matcher);
        NativeUTF8String.dispose(block);
    }

    @Test
    void nullTermRaisesNullPointerException() {
        assertThrows(NullPointerException.class, () -> NativeSearchTerm.create(null, "a", "A"));
    }
}
