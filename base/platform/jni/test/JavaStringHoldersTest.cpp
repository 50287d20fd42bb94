// The JNI string holders and the exception bridge, inside a JVM created by the test.

#include "base/core/IOException.h"
#include "base/core/NumberFormatException.h"
#include "base/platform/JavaExceptions.h"
#include "base/platform/JavaStringChars.h"
#include "base/platform/JavaStrings.h"

#include <gtest/gtest.h>
#include <jni.h>

#include <stdexcept>
#include <string>
#include <vector>

using base::platform::JavaStringChars;
using base::platform::JavaUtf8String;

namespace {

// One JVM for the process, checked by -Xcheck:jni (CTest fails the test on its warnings). It is
// never destroyed, so it keeps no performance-data file that would stay in the temporary folder.
JNIEnv* jvm() {
    // The JVM is created once, on first use; if creation fails, the test that asked for it throws.
    static JNIEnv* env = [] {
        JavaVMOption options[] = {{const_cast<char*>("-Xcheck:jni"), nullptr},
                                  {const_cast<char*>("-XX:-UsePerfData"), nullptr}};
        JavaVMInitArgs args{};
        args.version = JNI_VERSION_1_8;
        args.nOptions = 2;
        args.options = options;
        JavaVM* vm = nullptr;
        JNIEnv* created = nullptr;
        if (JNI_CreateJavaVM(&vm, reinterpret_cast<void**>(&created), &args) != JNI_OK)
            throw std::runtime_error("no JVM");
        return created;
    }();
    return env;
}

// Builds the Java string directly from code units, so tests can put U+0000 into it, which the
// holders must refuse.
jstring javaString(std::u16string const& units) {
    return jvm()->NewString(reinterpret_cast<jchar const*>(units.data()), static_cast<jsize>(units.size()));
}

// Copies a Java string's code units out so they can be compared with u16string literals.
std::u16string unitsOf(jstring text) {
    JNIEnv* env = jvm();
    std::u16string units(static_cast<size_t>(env->GetStringLength(text)), u'\0');
    env->GetStringRegion(text, 0, static_cast<jsize>(units.size()), reinterpret_cast<jchar*>(units.data()));
    return units;
}

// The pending Java exception's class name and message, clearing it; empty when none is pending.
std::pair<std::string, std::u16string> takePendingException() {
    JNIEnv* env = jvm();
    jthrowable pending = env->ExceptionOccurred();
    if (!pending)
        return {};
    // The exception is cleared first because JNI methods may not be called while one is pending,
    // and -Xcheck:jni would report the call.
    env->ExceptionClear();
    jclass classClass = env->FindClass("java/lang/Class");
    jmethodID getName = env->GetMethodID(classClass, "getName", "()Ljava/lang/String;");
    jclass throwable = env->FindClass("java/lang/Throwable");
    jmethodID getMessage = env->GetMethodID(throwable, "getMessage", "()Ljava/lang/String;");
    // Class.getName gives the dotted form, for example java.io.IOException, not the slashed form
    // used when throwing.
    auto name = static_cast<jstring>(env->CallObjectMethod(env->GetObjectClass(pending), getName));
    if (env->ExceptionCheck())
        throw std::runtime_error("Class.getName failed");
    auto message = static_cast<jstring>(env->CallObjectMethod(pending, getMessage));
    if (env->ExceptionCheck())
        throw std::runtime_error("Throwable.getMessage failed");
    std::u16string const nameUnits = unitsOf(name);
    // Class names are ASCII, so narrowing each unit to char keeps them intact; a null message
    // becomes empty.
    return {std::string(nameUnits.begin(), nameUnits.end()), message ? unitsOf(message) : u""};
}

TEST(JavaStringChars, CharactersOutsideTheBmpBecomeOneCharAndFourUtf8Bytes) {
    // Four UTF-16 units: a, the surrogate pair of U+1F3B5, and é.
    jstring text = javaString(u"a\U0001F3B5\u00E9");
    JavaUtf8String holder(jvm(), text);
    // The surrogate pair counts as one character, so the text has three.
    ASSERT_EQ(3u, holder.getText().getLength());
    EXPECT_EQ(0x1F3B5u, static_cast<uint32_t>(holder.getText()[1]));
    EXPECT_EQ(0xE9u, static_cast<uint32_t>(holder.getText()[2]));
    // UTF-8 bytes: 1 for a, 4 for U+1F3B5 and 2 for é, 7 in all.
    EXPECT_EQ(std::string("a\xF0\x9F\x8E\xB5\xC3\xA9"), holder.getUtf8());
}

TEST(JavaStringChars, EmptyStringGivesEmptyTexts) {
    JavaUtf8String holder(jvm(), javaString(u""));
    EXPECT_TRUE(holder.getText().isEmpty());
    EXPECT_STREQ("", holder.getUtf8());
}

TEST(JavaStringChars, StringWithCharacterZeroIsRefused) {
    // Explicit lengths keep the zero inside the strings; a zero between characters and a lone zero
    // must both be refused.
    for (std::u16string const& units : {std::u16string(u"a\0b", 3), std::u16string(u"\0", 1)}) {
        jstring text = javaString(units);
        EXPECT_THROW(JavaStringChars(jvm(), text), base::core::IOException);
        EXPECT_THROW(JavaUtf8String(jvm(), text), base::core::IOException);
    }
}

// A null jstring comes out as a JavaThrowable, which a guard turns into a NullPointerException.
TEST(JavaStringChars, NullStringIsANullPointer) {
    try {
        JavaStringChars holder(jvm(), nullptr);
        FAIL() << "no exception";
    } catch (base::platform::JavaThrowable const& e) {
        EXPECT_STREQ("java/lang/NullPointerException", e.className);
    }
}

TEST(JavaStrings, NewStringKeepsCharactersOutsideTheBmp) {
    // Code points end with 0, which ends the text, so the string is x, U+1F3B5, y.
    uint32_t const chars[] = {'x', 0x1F3B5, 'y', 0};
    jstring text = base::platform::newJavaString(jvm(), base::core::String(chars));
    EXPECT_EQ(u"x\U0001F3B5y", unitsOf(text));
    // An empty text gives an empty Java string, not null.
    EXPECT_EQ(u"", unitsOf(base::platform::newJavaString(jvm(), base::core::String())));
}

TEST(JavaExceptions, ThrowsTheNamedClassWithTheWholeMessage) {
    // The message holds a character outside the Basic Multilingual Plane to show that it reaches
    // Java whole.
    uint32_t const chars[] = {'b', 'a', 'd', ' ', 0x1F3B5, 0};
    base::platform::throwJavaIOException(jvm(), base::core::String(chars));
    auto const [name, message] = takePendingException();
    EXPECT_EQ("java.io.IOException", name);
    EXPECT_EQ(u"bad \U0001F3B5", message);
}

TEST(JavaExceptions, MissingClassLeavesTheJvmError) {
    // FindClass leaves NoClassDefFoundError pending, and throwJavaException raises nothing over
    // it.
    base::platform::throwJavaException(jvm(), "com/vexmar/NoSuchException", base::core::String("lost"));
    EXPECT_EQ("java.lang.NoClassDefFoundError", takePendingException().first);
}

TEST(JavaExceptions, GuardTurnsEveryCppExceptionIntoAJavaOne) {
    struct Case {
        char const* name;
        void (*raise)();
        char const* javaClass;
        std::u16string message;
    };
    // The core NumberFormatException's message has the prefix "Invalid number: ", and the Java
    // exception keeps it.
    Case const cases[] = {
        {"a chosen Java class",
         [] { throw base::platform::JavaThrowable{"java/lang/IllegalArgumentException", base::core::String("odd")}; },
         "java.lang.IllegalArgumentException", u"odd"},
        {"a core IOException", [] { throw base::core::IOException(base::core::String("disk")); }, "java.io.IOException",
         u"disk"},
        {"another core exception", [] { throw base::core::NumberFormatException(base::core::String("x1")); },
         "java.lang.RuntimeException", u"Invalid number: x1"},
        {"std::bad_alloc", [] { throw std::bad_alloc(); }, "java.lang.OutOfMemoryError", u"Native memory exhausted"},
        {"a standard exception", [] { throw std::runtime_error("broken"); }, "java.lang.RuntimeException", u"broken"},
        {"anything else", [] { throw 42; }, "java.lang.RuntimeException",
         u"Unrecognized exception thrown by native code"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 is the failure value; it differs from the 1 that the body never reaches.
        int const result = base::platform::guardJniCall(jvm(), -1, [&]() -> int {
            c.raise();
            return 1;
        });
        EXPECT_EQ(-1, result);
        // Taking the exception also clears it, so each case starts with nothing pending.
        auto const [name, message] = takePendingException();
        EXPECT_EQ(c.javaClass, name);
        EXPECT_EQ(c.message, message);
    }
}

TEST(JavaExceptions, GuardKeepsAJavaExceptionAlreadyPending) {
    // The body raises a Java exception and then throws JavaExceptionPending; the guard finds an
    // exception pending and adds none, so the first one survives.
    base::platform::guardJniCall(jvm(), [] {
        base::platform::throwJavaException(jvm(), "java/lang/IllegalStateException", base::core::String("first"));
        base::platform::throwIfJavaExceptionPending(jvm());
    });
    auto const [name, message] = takePendingException();
    EXPECT_EQ("java.lang.IllegalStateException", name);
    EXPECT_EQ(u"first", message);
    // A body that returns normally gives its result and leaves nothing pending.
    EXPECT_EQ(7, base::platform::guardJniCall(jvm(), 0, [] { return 7; }));
    EXPECT_EQ("", takePendingException().first);
}

}  // namespace
