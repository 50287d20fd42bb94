#include "CairoTextUtf8.h"

#include "base/core/IOException.h"
#include "base/core/MemoryInputStream.h"
#include "base/core/MemoryOutputStream.h"
#include "base/core/String.h"
#include "base/core/TextEncoding.h"
#include "base/platform/JavaExceptions.h"

#include <cstdlib>
#include <new>

using base::core::Char;

namespace graphics::glimrel {

namespace {

constexpr Char kReplacement = Char(0xFFFD);

// cairo refuses the whole text, and puts the context or scaled font into an error for good, when
// it holds a noncharacter: U+FDD0 to U+FDEF and the last two code points of every plane.
bool isNoncharacter(uint32_t value) { return (value >= 0xFDD0 && value <= 0xFDEF) || (value & 0xFFFE) == 0xFFFE; }

bool isRepresentable(Char c) {
    uint32_t const value = uint32_t(c);
    return value != 0 && !(value >= 0xD800 && value <= 0xDFFF) && value <= 0x10FFFF && !isNoncharacter(value);
}

}  // namespace

CairoTextUtf8::CairoTextUtf8(JNIEnv* env, jstring javaString)
    : mEnv(env), mJavaString(javaString), mChars(nullptr), mUtf8(nullptr), mLength(0) {
    if (!javaString)
        throw base::platform::JavaThrowable{"java/lang/NullPointerException", base::core::String("The text is null")};
    mChars = env->GetStringChars(javaString, nullptr);
    if (!mChars)
        throw base::platform::JavaExceptionPending{};
    // In size_t: 4 * n + 1 does not fit an int for the longest Java strings.
    size_t const units = static_cast<size_t>(env->GetStringLength(javaString));
    size_t const capacity = 4 * units + 1;
    mUtf8 = static_cast<char*>(std::malloc(capacity));
    if (!mUtf8) {
        env->ReleaseStringChars(javaString, mChars);
        throw std::bad_alloc();
    }

    base::core::TextEncoding const* utf8 = base::core::TextEncoding::getUTF8();
    base::core::MemoryInputStream in(reinterpret_cast<unsigned char const*>(mChars), 2 * uint64_t(units),
                                     base::core::TextEncoding::getUTF16LE());
    base::core::MemoryOutputStream out(mUtf8, capacity, utf8);
    // Each unit yields at most 3 bytes and a pair 4, so the buffer holds every outcome.
    try {
        while (in.getPosition() < in.getLength()) {
            base::core::DecodedChars const decoded = in.decodeChars();
            Char const chars[2] = {decoded.first, decoded.second};
            for (int i = 0; i <= (decoded.extraCount ? 1 : 0); ++i) {
                utf8->encodeChar(isRepresentable(chars[i]) ? chars[i] : kReplacement, &out);
            }
        }
    } catch (base::core::IOException const&) {
        utf8->encodeChar(kReplacement, &out);
    }
    mLength = static_cast<size_t>(out.getPosition());
    utf8->encodeChar(Char(0), &out);
}

CairoTextUtf8::~CairoTextUtf8() {
    std::free(mUtf8);
    mEnv->ReleaseStringChars(mJavaString, mChars);
}

}  // namespace graphics::glimrel
