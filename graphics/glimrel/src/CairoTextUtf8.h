#pragma once

#include <jni.h>

#include <cstddef>

namespace graphics::glimrel {

// A Java string as zero-terminated UTF-8 for cairo's text functions, for the length of one native
// call. What UTF-8 text for cairo cannot hold becomes U+FFFD: the character U+0000 (which would
// end the text early), unpaired surrogates, values beyond U+10FFFF and noncharacters. A null string throws
// NullPointerException (as a JavaThrowable).
class CairoTextUtf8 {
public:
    CairoTextUtf8(JNIEnv* env, jstring javaString);
    ~CairoTextUtf8();
    CairoTextUtf8(CairoTextUtf8 const&) = delete;
    CairoTextUtf8& operator=(CairoTextUtf8 const&) = delete;

    char const* getText() const { return mUtf8; }
    // Bytes of the text, the terminating zero not counted.
    size_t getLength() const { return mLength; }

private:
    JNIEnv* mEnv;
    jstring mJavaString;
    jchar const* mChars;
    char* mUtf8;
    size_t mLength;
};

}  // namespace graphics::glimrel
