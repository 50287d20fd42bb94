// The natives of com.vexmar.graphics.cairo.freetype.CairoFreeTypeFontSystem. The loaders never
// raise a Java exception: a face that cannot be made is 0.

#include "FreeTypeFaces.h"

#include "base/core/IOException.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"

#include <jni.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <vector>

using base::platform::guardJniCall;

namespace {

jlong toHandle(cairo_font_face_t* face) { return static_cast<jlong>(reinterpret_cast<intptr_t>(face)); }

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_freetype_CairoFreeTypeFontSystem_init(JNIEnv*, jclass) {
    graphics::lettrix::initialiseFreeType();
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_freetype_CairoFreeTypeFontSystem_loadFontFaceWithPath(
    JNIEnv* env, jclass, jstring path) {
    return guardJniCall(env, static_cast<jlong>(0), [&]() -> jlong {
        if (!path)
            return 0;
        try {
            base::platform::JavaUtf8String const utf8(env, path);
            return toHandle(graphics::lettrix::loadFontFaceFromFile(utf8.getUtf8()));
        } catch (base::core::IOException const&) {
            return 0;  // a path with U+0000 names no file
        } catch (std::bad_alloc const&) {
            return 0;  // no room for the file's bytes: a face that cannot be made, like any other
        }
    });
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_freetype_CairoFreeTypeFontSystem_loadFontFaceWithData(
    JNIEnv* env, jclass, jbyteArray data) {
    return guardJniCall(env, static_cast<jlong>(0), [&]() -> jlong {
        cairo_font_face_t* face = nullptr;
        if (data) {
            try {
                // The face keeps its own copy, so the Java array is let go at once.
                std::vector<unsigned char> bytes(static_cast<size_t>(env->GetArrayLength(data)));
                env->GetByteArrayRegion(data, 0, static_cast<jsize>(bytes.size()),
                                        reinterpret_cast<jbyte*>(bytes.data()));
                base::platform::throwIfJavaExceptionPending(env);
                face = graphics::lettrix::loadFontFaceFromBytes(std::move(bytes));
            } catch (std::bad_alloc const&) {
                face = nullptr;  // no room for the copy: a face that cannot be made, like any other
            }
        }
        if (!face)
            std::fprintf(stderr, "Could not create font face from data.\n");
        return toHandle(face);
    });
}

}  // extern "C"
