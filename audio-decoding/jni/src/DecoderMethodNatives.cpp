// The natives of com.vexmar.samplefile.NativeAudioDecoderMethod: the registry's decoder
// methods by handle, file-name checks and opening files into frame readers.

#include "base/core/Exception.h"
#include "base/core/IOException.h"
#include "base/core/StringBuilder.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/JavaStrings.h"
#include "dsp/AudioDecoderRegistry.h"
#include "dsp/AudioFormatNotDirectlySupportedException.h"

#include <jni.h>

#include <cstdint>
#include <vector>

using base::platform::guardJniCall;
using base::platform::JavaStringChars;
using base::platform::JavaThrowable;
using base::platform::newJavaString;
using base::platform::throwIfJavaExceptionPending;

namespace {

// Handles are the AudioDecoderMethod addresses that getAllDecoderPointers hands out; 0 is refused
// with IllegalArgumentException rather than followed, and any other value is cast back without
// check.
dsp::AudioDecoderMethod& methodOf(jlong handle) {
    if (handle == 0)
        throw JavaThrowable{"java/lang/IllegalArgumentException", base::core::String("Decoder method handle is 0")};
    return *reinterpret_cast<dsp::AudioDecoderMethod*>(static_cast<intptr_t>(handle));
}

// The reader for Java, holding the one reference Java owns.
jlong openForJava(JNIEnv* env, jlong method, jstring javaPath, jlong offset) {
    // Handlers are tried in order, so each earlier branch wins over the base::core::Exception
    // branch for an exception matching both: IOException, JavaThrowable and JavaExceptionPending
    // pass to guardJniCall unchanged, and the rest become Java exceptions here.
    try {
        // The path is converted before the offset is checked, so a path error is reported ahead of
        // a negative offset.
        JavaStringChars path(env, javaPath);
        if (offset < 0)
            throw JavaThrowable{"java/lang/IllegalArgumentException",
                                base::core::StringBuilder() + "Negative file offset: " + static_cast<long>(offset)};
        base::core::SmartPtr<dsp::AudioFrameReader> reader =
            methodOf(method).open(path.getText(), static_cast<uint64_t>(offset));
        // This take is matched by the release in NativeAudioFrameReader close, so the reader
        // outlives the SmartPtr that leaves scope at the return.
        reader->take();
        // The reader's address is the handle, which readerOf in the frame reader natives casts
        // back.
        return static_cast<jlong>(reinterpret_cast<intptr_t>(reader.get()));
    } catch (dsp::AudioFormatNotDirectlySupportedException const& e) {
        throw JavaThrowable{"com/vexmar/samplefile/AudioFormatNotDirectlySupportedException", e.getMessage()};
    } catch (base::core::IOException const&) {
        throw;
    } catch (base::core::Exception const& e) {
        throw JavaThrowable{"java/io/IOException", base::core::StringBuilder() + "Unexcepted native exception: " +
                                                       e.getMessage()};
    } catch (JavaThrowable const&) {
        throw;
    } catch (base::platform::JavaExceptionPending const&) {
        throw;
    } catch (...) {
        // Any other exception type is mapped to IllegalStateException here rather than left to
        // guardJniCall.
        throw JavaThrowable{"java/lang/IllegalStateException",
                            base::core::String("Unrecognized exception thrown by native code")};
    }
}

}  // namespace

extern "C" {

JNIEXPORT jlongArray JNICALL Java_com_vexmar_samplefile_NativeAudioDecoderMethod_getAllDecoderPointers(JNIEnv* env,
                                                                                                      jclass) {
    return guardJniCall(env, static_cast<jlongArray>(nullptr), [&] {
        std::vector<dsp::AudioDecoderMethod*> const& decoders = dsp::getAllDecoders();
        // Each handle is a method's address, cast through intptr_t so methodOf can cast it back.
        std::vector<jlong> handles;
        for (dsp::AudioDecoderMethod* method : decoders)
            handles.push_back(static_cast<jlong>(reinterpret_cast<intptr_t>(method)));
        // If allocation fails, NewLongArray returns null with an exception pending, and the check
        // stops before SetLongArrayRegion gets that null; an empty registry gives a zero-length
        // array.
        jlongArray array = env->NewLongArray(static_cast<jsize>(handles.size()));
        throwIfJavaExceptionPending(env);
        env->SetLongArrayRegion(array, 0, static_cast<jsize>(handles.size()), handles.data());
        return array;
    });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_samplefile_NativeAudioDecoderMethod_getName(JNIEnv* env, jclass,
                                                                                      jlong method) {
    // Every query goes through methodOf, so a 0 handle reaches Java as IllegalArgumentException
    // and the call returns the fallback null.
    return guardJniCall(env, static_cast<jstring>(nullptr),
                        [&] { return newJavaString(env, methodOf(method).getName()); });
}

JNIEXPORT jstring JNICALL Java_com_vexmar_samplefile_NativeAudioDecoderMethod_getDefaultExtension(JNIEnv* env, jclass,
                                                                                                  jlong method) {
    return guardJniCall(env, static_cast<jstring>(nullptr),
                        [&] { return newJavaString(env, methodOf(method).getDefaultExtension()); });
}

JNIEXPORT jboolean JNICALL Java_com_vexmar_samplefile_NativeAudioDecoderMethod_supportsFileName(JNIEnv* env, jclass,
                                                                                               jlong method,
                                                                                               jstring javaPath) {
    // The explicit return type keeps both returns jboolean, the type of the fallback JNI_FALSE.
    return guardJniCall(env, static_cast<jboolean>(JNI_FALSE), [&]() -> jboolean {
        try {
            // Only an IOException from this block maps to false; other exceptions, such as the one
            // for a 0 handle, still reach Java through guardJniCall.
            JavaStringChars path(env, javaPath);
            return methodOf(method).supportsFileName(path.getText()) ? JNI_TRUE : JNI_FALSE;
        } catch (base::core::IOException const&) {
            // The holder refuses a path containing U+0000; no file of any format has such a name.
            return JNI_FALSE;
        }
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_samplefile_NativeAudioDecoderMethod_open(JNIEnv* env, jclass, jlong method,
                                                                                 jstring path, jlong offset) {
    // On failure guardJniCall's fallback 0 is the handle Java receives, which the reader natives
    // refuse and close ignores.
    return guardJniCall(env, static_cast<jlong>(0), [&] { return openForJava(env, method, path, offset); });
}

}  // extern "C"
