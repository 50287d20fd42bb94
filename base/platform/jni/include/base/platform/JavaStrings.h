#pragma once

#include "base/core/String.h"

#include <jni.h>

namespace base::platform {

// A new Java string with the text's characters, made from UTF-16 so that characters outside
// the Basic Multilingual Plane arrive intact (the JVM's "UTF" functions take modified UTF-8).
// Null with a Java exception pending when the JVM cannot allocate it.
jstring newJavaString(JNIEnv* env, base::core::String const& text);

}  // namespace base::platform
