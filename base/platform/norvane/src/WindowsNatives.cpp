// The natives of com.vexmar.base.platform.WindowsPlatform and WindowsRegistry: entry points that
// only do work on Windows. The Java classes are the same on every platform, so they exist here,
// ignore their arguments and give fixed results.

#include <jni.h>

extern "C" {

JNIEXPORT void JNICALL Java_com_vexmar_base_platform_WindowsPlatform_SetProcessDpiAwareness(JNIEnv*, jclass, jint) {}

JNIEXPORT jint JNICALL Java_com_vexmar_base_platform_WindowsPlatform_ShellExecute(JNIEnv*, jclass, jstring, jstring,
                                                                                  jstring) {
    return 1;
}

JNIEXPORT jint JNICALL Java_com_vexmar_base_platform_WindowsPlatform_closeWindowImpl(JNIEnv*, jclass, jlong) {
    return 0;
}

JNIEXPORT jstring JNICALL Java_com_vexmar_base_platform_WindowsRegistry_readRegistryStringValue(JNIEnv*, jclass,
                                                                                               jstring, jstring) {
    return nullptr;
}

}  // extern "C"
