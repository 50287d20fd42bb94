// The natives of com.vexmar.samplefile.NativeAudioFrameReader over one frame reader handle.
//
// Frames are decoded into a native scratch block and copied into the Java array by region:
// the array is never pinned or copied whole, so the cost of a call does not grow with the
// size of the destination array.

#include "base/core/EOSException.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStrings.h"
#include "dsp/AudioFrameReader.h"

#include <jni.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using base::platform::guardJniCall;
using base::platform::JavaThrowable;
using base::platform::newJavaString;
using base::platform::throwIfJavaExceptionPending;

namespace {

// 0 is what a failed open hands back: refused rather than followed to address 0.
dsp::AudioFrameReader& readerOf(jlong handle) {
    if (handle == 0)
        throw JavaThrowable{"java/lang/IllegalArgumentException", base::core::String("Reader handle is 0")};
    // Any nonzero value is cast back as the reader address that the decoder natives' open handed
    // out.
    return *reinterpret_cast<dsp::AudioFrameReader*>(static_cast<intptr_t>(handle));
}

// required fills every frame or throws EOFException; asManyAsPossible reads until the request is
// filled or a read returns 0; some returns after the first read that yields frames.
enum class ReadMode { required, asManyAsPossible, some };

// Samples per scratch block, whatever the channel count.
constexpr uint32_t kScratchSamples = 16384;

// The two overloads let readFrames pick the JNI copy that matches its Sample type.
void setRegion(JNIEnv* env, jfloatArray array, jsize start, jsize count, float const* values) {
    env->SetFloatArrayRegion(array, start, count, values);
}

void setRegion(JNIEnv* env, jshortArray array, jsize start, jsize count, int16_t const* values) {
    env->SetShortArrayRegion(array, start, count, values);
}

// Offsets and frame counts from Java are checked before anything is written.
void checkBounds(JNIEnv* env, jarray array, jint offset, jint frames, uint32_t channels) {
    if (!array)
        throw JavaThrowable{"java/lang/NullPointerException", base::core::String("The destination array is null")};
    int64_t const length = env->GetArrayLength(array);
    // The product is taken in 64 bits so a large frame count cannot wrap: offset 10 with 100
    // frames of 2 channels needs a length of at least 210. With 0 channels any nonnegative count
    // passes.
    if (offset < 0 || frames < 0 || offset + static_cast<int64_t>(frames) * channels > length)
        throw JavaThrowable{"java/lang/IndexOutOfBoundsException",
                            base::core::StringBuilder() + "Offset " + static_cast<int>(offset) + " and " +
                                static_cast<int>(frames) + " frames of " + channels +
                                " channels do not fit an array of " + static_cast<long>(length)};
}

template <class Sample, class JavaArray, class Read>
jint readFrames(JNIEnv* env, jlong handle, JavaArray array, jint offset, jint frames, ReadMode mode, Read read) {
    // The channel count is read before the bounds check, since the samples a frame needs depend on
    // it.
    dsp::AudioFrameReader& reader = readerOf(handle);
    uint32_t const channels = reader.getChannelCount();
    checkBounds(env, array, offset, frames, channels);
    // A reader reporting 0 channels is sized as one so the block arithmetic stays defined; its
    // reads then copy 0 samples.
    uint32_t const samplesPerFrame = std::max<uint32_t>(channels, 1);
    // Blocks hold whole frames: 2 channels give 8192 frames, 3 give 5461 (16383 samples), and more
    // than 16384 channels still give one frame.
    uint32_t const blockFrames = std::max<uint32_t>(kScratchSamples / samplesPerFrame, 1);
    // Each Sample type has its own per-thread vector, which only grows, so repeated calls do not
    // reallocate.
    thread_local std::vector<Sample> scratch;
    size_t const blockSamples = static_cast<size_t>(blockFrames) * samplesPerFrame;
    if (scratch.size() < blockSamples)
        scratch.resize(blockSamples);

    // frames was checked nonnegative, so the cast keeps its value.
    uint32_t const total = static_cast<uint32_t>(frames);
    uint32_t done = 0;
    try {
        while (done < total) {
            // Each read asks for at most one block: 20000 stereo frames are read as 8192, 8192 and
            // 3616.
            uint32_t const want = total - done < blockFrames ? total - done : blockFrames;
            uint32_t const got = read(reader, scratch.data(), want);
            // A read of 0 frames is the end of the data: required turns it into EOSException, and
            // the other modes stop with what they have.
            if (got == 0) {
                if (mode == ReadMode::required)
                    throw base::core::EOSException();
                break;
            }
            // The start is offset plus the frames done times channels, in 64 bits; checkBounds has
            // already shown the whole request fits.
            setRegion(env, array, static_cast<jsize>(offset + static_cast<int64_t>(done) * channels),
                      static_cast<jsize>(static_cast<int64_t>(got) * channels), scratch.data());
            // Stops before the next read and copy if this copy left a Java exception pending.
            throwIfJavaExceptionPending(env);
            done += got;
            // some returns after one nonempty read, even if it gave fewer frames than asked.
            if (mode == ReadMode::some)
                break;
        }
    } catch (base::core::EOSException const& e) {
        // An EOSException, from the reader or from the loop, becomes EOFException only in required
        // mode; in the other modes it goes on to guardJniCall as it is.
        if (mode == ReadMode::required)
            throw JavaThrowable{"java/io/EOFException", e.getMessage()};
        throw;
    }
    // The frames actually copied, which the asManyAsPossible and some natives pass back to Java.
    return static_cast<jint>(done);
}

jint readFloats(JNIEnv* env, jlong handle, jfloatArray array, jint offset, jint frames, ReadMode mode) {
    return readFrames<float>(env, handle, array, offset, frames, mode,
                             [](dsp::AudioFrameReader& reader, float* destination, uint32_t count) {
                                 return reader.readInterleavedFloatFrames(destination, count);
                             });
}

// bits is captured by value and passed to the reader, narrowed to uint8_t, with every block read.
jint readShorts(JNIEnv* env, jlong handle, jshortArray array, jint offset, jint frames, jbyte bits, ReadMode mode) {
    return readFrames<int16_t>(env, handle, array, offset, frames, mode,
                               [bits](dsp::AudioFrameReader& reader, int16_t* destination, uint32_t count) {
                                   return reader.readInterleaved16BitFrames(destination, count,
                                                                            static_cast<uint8_t>(bits));
                               });
}

}  // namespace

extern "C" {

JNIEXPORT jboolean JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_supportsSeek(JNIEnv* env, jclass,
                                                                                         jlong reader) {
    // Every query goes through readerOf, so a 0 handle reaches Java as IllegalArgumentException
    // and the fallback is returned.
    return guardJniCall(env, static_cast<jboolean>(JNI_FALSE),
                        [&]() -> jboolean { return readerOf(reader).supportsSeek() ? JNI_TRUE : JNI_FALSE; });
}

JNIEXPORT void JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_close(JNIEnv* env, jclass, jlong handle) {
    // Closing the handle of a failed open does nothing, as freeing a null pointer does: a
    // `finally` that closes it then leaves the open's own exception to reach the caller.
    if (handle == 0)
        return;
    guardJniCall(env, [&] {
        dsp::AudioFrameReader& reader = readerOf(handle);
        // Java's reference goes whatever closing does.
        struct ReleaseJavaReference {
            dsp::AudioFrameReader& reader;
            // The destructor runs whether close returns or throws, so the reference taken at open
            // is released in both cases, after close.
            ~ReleaseJavaReference() { reader.release(); }
        } release{reader};
        // close runs first, while the reference taken at open is still held.
        reader.close();
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getFrameCount(JNIEnv* env, jclass,
                                                                                       jlong reader) {
    // If readerOf or the reader throws, guardJniCall's fallback 0 is what Java gets.
    return guardJniCall(env, static_cast<jlong>(0), [&] { return static_cast<jlong>(readerOf(reader).getFrameCount()); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getChannelCount(JNIEnv* env, jclass,
                                                                                        jlong reader) {
    return guardJniCall(env, static_cast<jint>(0),
                        [&] { return static_cast<jint>(readerOf(reader).getChannelCount()); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getSampleRate(JNIEnv* env, jclass,
                                                                                      jlong reader) {
    return guardJniCall(env, static_cast<jint>(0), [&] { return static_cast<jint>(readerOf(reader).getSampleRate()); });
}

JNIEXPORT void JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readRequiredInterleavedFloatFrames(
    JNIEnv* env, jclass, jlong reader, jfloatArray array, jint offset, jint frames) {
    // Nothing is returned: a normal return means every requested frame was written, since a short
    // read has become EOFException.
    guardJniCall(env, [&] { readFloats(env, reader, array, offset, frames, ReadMode::required); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readAsManyInterleavedFloatFramesAsPossible(
    JNIEnv* env, jclass, jlong reader, jfloatArray array, jint offset, jint frames) {
    // Returns fewer frames than asked only when a read reports the end.
    return guardJniCall(env, static_cast<jint>(0),
                        [&] { return readFloats(env, reader, array, offset, frames, ReadMode::asManyAsPossible); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readSomeInterleavedFloatFrames(
    JNIEnv* env, jclass, jlong reader, jfloatArray array, jint offset, jint frames) {
    // Returns the frames of one nonempty read, or 0 at the end.
    return guardJniCall(env, static_cast<jint>(0),
                        [&] { return readFloats(env, reader, array, offset, frames, ReadMode::some); });
}

JNIEXPORT void JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readRequiredInterleaved16BitFrames(
    JNIEnv* env, jclass, jlong reader, jshortArray array, jint offset, jint frames, jbyte bits) {
    // The 16-bit reads share readFrames with the float ones and add only the bits argument.
    guardJniCall(env, [&] { readShorts(env, reader, array, offset, frames, bits, ReadMode::required); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readAsManyInterleaved16BitFramesAsPossible(
    JNIEnv* env, jclass, jlong reader, jshortArray array, jint offset, jint frames, jbyte bits) {
    return guardJniCall(env, static_cast<jint>(0), [&] {
        return readShorts(env, reader, array, offset, frames, bits, ReadMode::asManyAsPossible);
    });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_readSomeInterleaved16BitFrames(
    JNIEnv* env, jclass, jlong reader, jshortArray array, jint offset, jint frames, jbyte bits) {
    return guardJniCall(env, static_cast<jint>(0),
                        [&] { return readShorts(env, reader, array, offset, frames, bits, ReadMode::some); });
}

JNIEXPORT void JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_seekToFrame(JNIEnv* env, jclass,
                                                                                    jlong reader, jlong frame) {
    guardJniCall(env, [&] {
        // Negative frames are refused before the cast to uint64_t would turn them into huge
        // positions.
        if (frame < 0)
            throw JavaThrowable{"java/lang/IllegalArgumentException",
                                base::core::StringBuilder() + "Negative frame: " + static_cast<long>(frame)};
        readerOf(reader).seekToFrame(static_cast<uint64_t>(frame));
    });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_isBeingRecorded(JNIEnv* env, jclass,
                                                                                            jlong reader) {
    return guardJniCall(env, static_cast<jboolean>(JNI_FALSE),
                        [&]() -> jboolean { return readerOf(reader).isBeingRecorded() ? JNI_TRUE : JNI_FALSE; });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getArtist(JNIEnv* env, jclass,
                                                                                     jlong reader) {
    // Strings are built with newJavaString; on an exception Java gets the fallback null.
    return guardJniCall(env, static_cast<jstring>(nullptr),
                        [&] { return newJavaString(env, readerOf(reader).getArtist()); });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getAlbum(JNIEnv* env, jclass,
                                                                                    jlong reader) {
    return guardJniCall(env, static_cast<jstring>(nullptr),
                        [&] { return newJavaString(env, readerOf(reader).getAlbum()); });
}

JNIEXPORT jint JNICALL Java_com_vexmar_samplefile_NativeAudioFrameReader_getTrackNumber(JNIEnv* env, jclass,
                                                                                      jlong reader) {
    // Fallback 0 again if the reader throws.
    return guardJniCall(env, static_cast<jint>(0), [&] { return static_cast<jint>(readerOf(reader).getTrackNumber()); });
}

}  // extern "C"
