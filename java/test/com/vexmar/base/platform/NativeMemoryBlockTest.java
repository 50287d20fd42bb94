package com.vexmar.base.platform;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.ByteBuffer;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;

class NativeMemoryBlockTest {
    @Test
    void blocksAreZeroedAndBufferWritesLandInThem() {
        long block = NativeMemoryBlock.allocateMemory(16);
        assertNotEquals(0, block);
        ByteBuffer first = NativeMemoryBlock.allocateByteBuffer(block, 16);
        assertTrue(first.isDirect());
        assertEquals(16, first.capacity());
        for (int i = 0; i < 16; i++) {
            assertEquals(0, first.get(i));
        }
        first.putLong(3, 0x0102030405060708L);
        ByteBuffer second = NativeMemoryBlock.allocateByteBuffer(block + 3, 8);
        assertEquals(8, second.capacity());
        assertEquals(0x0102030405060708L, second.getLong(0));
        NativeMemoryBlock.free(block);
    }

    @Test
    void emptyBlocksAndTheNullAddressCanBeFreed() {
        NativeMemoryBlock.free(NativeMemoryBlock.allocateMemory(0));
        NativeMemoryBlock.free(0);
    }

    // 0 is what a failed allocateMemory returns: a buffer over it would end the JVM at its first access.
    @ParameterizedTest
    @ValueSource(longs = {0, 16})
    void theNullAddressGivesNoBuffer(long capacity) {
        assertNull(NativeMemoryBlock.allocateByteBuffer(0, capacity));
    }

    @ParameterizedTest
    @ValueSource(ints = {-1, Integer.MIN_VALUE})
    void negativeSizesGiveNoBlock(int size) {
        assertEquals(0, NativeMemoryBlock.allocateMemory(size));
    }

    @ParameterizedTest
    @ValueSource(longs = {-1, Integer.MAX_VALUE + 1L, 1L << 32, Long.MAX_VALUE, Long.MIN_VALUE})
    void capacitiesOutsideAnIntGiveNoBuffer(long capacity) {
        long block = NativeMemoryBlock.allocateMemory(16);
        assertNull(NativeMemoryBlock.allocateByteBuffer(block, capacity));
        NativeMemoryBlock.free(block);
    }
}
