/*
 * Declares a pair of functions for each device format. The ...ToIo function reads a const device
 * buffer into engine floats. The convertIoTo... function writes engine floats into the device
 * buffer. Every pair takes the same parameter order, so a back-end can choose the pair for its
 * device's format once and then call it for each channel. Each call moves count samples, and each
 * side advances by its own step, so one channel of an interleaved block takes one call.
 */
#pragma once

// Conversion between the engine's float samples and the sample formats of audio devices. Device
// step and offset count device samples (not bytes): device sample i is at offset + i x step.
// Engine sample i is io[ioChannel + i x ioStride]. Integer formats map full scale to +-1.0:
// reading divides by 2^(bits-1); writing multiplies by it, rounds to the nearest value (halves
// away from zero) and clips to the format's range; NaN is written as silence. Unsigned formats
// are offset by half their range. The float format is copied unchanged.

namespace engine {

// For a stereo interleaved device buffer, the right channel is deviceOffset 1 with deviceStep 2.
// By the rules above, reading the int16 value -32768 gives -1.0 and reading 16384 gives 0.5.
void convertInt16LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt16LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
// This pair uses the same scale as the little-endian pair. Only the byte order within each device
// sample differs.
void convertInt16BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt16BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
// Because unsigned values are offset by half the range, 32768 reads as 0.0, 0 reads as -1.0, and
// 65535 reads as 32767 / 32768.
void convertUInt16LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt16LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertUInt16BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt16BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
// 24-bit samples scale by 2^23 = 8388608, so writing 0.5 gives 4194304.
void convertInt24LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt24LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertInt24BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt24BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
// For the unsigned 24-bit formats, 8388608 reads as 0.0.
void convertUInt24LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt24LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertUInt24BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt24BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
// 32-bit samples scale by 2^31 = 2147483648, so writing 1.0 clips to 2147483647.
void convertInt32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertInt32BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertIoToInt32BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                        unsigned deviceOffset, unsigned count);
void convertUInt32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertUInt32BEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
void convertIoToUInt32BE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                         unsigned deviceOffset, unsigned count);
// The float pair does no scaling, rounding or clipping, so values beyond +-1.0 pass through as
// they are.
void convertFloat32LEToIo(float* io, unsigned ioChannel, unsigned ioStride, void const* device, unsigned deviceStep,
                          unsigned deviceOffset, unsigned count);
void convertIoToFloat32LE(float const* io, unsigned ioChannel, unsigned ioStride, void* device, unsigned deviceStep,
                          unsigned deviceOffset, unsigned count);

}  // namespace engine
