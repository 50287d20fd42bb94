// CairoSVGImage: SVG images are not rendered on this platform. The natives read none of their
// arguments: loading yields no image (0), sizes are 0, and the rest does nothing.

#include <jni.h>

extern "C" {

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_loadSvgWithFilePath(JNIEnv*, jclass, jstring) {
    return 0;
}

JNIEXPORT jlong JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_loadSvgWithData(JNIEnv*, jclass, jbyteArray) {
    return 0;
}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_dispose(JNIEnv*, jclass, jlong) {}

JNIEXPORT void JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_render(JNIEnv*, jclass, jlong, jlong, jdouble,
                                                                          jdouble, jdouble, jdouble) {}

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_getWidth(JNIEnv*, jclass, jlong) { return 0; }

JNIEXPORT jint JNICALL Java_com_vexmar_graphics_cairo_CairoSVGImage_getHeight(JNIEnv*, jclass, jlong) { return 0; }

}  // extern "C"
