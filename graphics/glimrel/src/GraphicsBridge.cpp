/*
 * Caches global references to the Java result classes with their constructor IDs, and to
 * DoublePoint with its two double fields, then builds result objects from cairo values and turns
 * failed cairo statuses into a pending CairoException. initialiseJavaClassCache must run before
 * any result builder or getDoublePointFields; each of those checks an atomic flag and throws
 * IllegalStateException otherwise. Initialisation runs under a mutex and publishes the flag with a
 * release store, paired with the acquire load in requireInitialised, so a thread that sees the
 * flag also sees the filled tables. A failed lookup ends the process.
 */
#include "GraphicsBridge.h"

#include "base/core/String.h"
#include "base/platform/JavaExceptions.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

using base::platform::JavaThrowable;

namespace graphics::glimrel {

namespace {

// One Java result class: the name and constructor descriptor are fixed, and the class reference
// and method ID are filled in by initialiseJavaClassCache.
struct CachedConstructor {
    char const* className;
    char const* descriptor;
    jclass javaClass;
    jmethodID constructor;
};

// Indexes gResultClasses, so the order here must match the array's rows; resultClassCount sizes
// the array.
enum ResultClass { doubleRectangle, floatRectangle, fontExtents, textExtents, resultClassCount };

// Written once by init, then only read, for the life of the process.
CachedConstructor gResultClasses[resultClassCount] = {
    {"com/vexmar/base/geom/DoubleRectangle", "(DDDD)V", nullptr, nullptr},
    {"com/vexmar/base/geom/FloatRectangle", "(FFFF)V", nullptr, nullptr},
    {"com/vexmar/graphics/FontExtents", "(DDDDD)V", nullptr, nullptr},
    {"com/vexmar/graphics/TextExtents", "(DDDDDD)V", nullptr, nullptr},
};
// DoublePoint is cached apart from the result classes because natives read and write its fields
// and never construct it.
char const* const kDoublePointClass = "com/vexmar/base/geom/DoublePoint";
jclass gDoublePointClass = nullptr;
PointFields gDoublePointFields = {nullptr, nullptr};

std::mutex gInitMutex;
// Read without the mutex by requireInitialised; set only after every lookup succeeded.
std::atomic<bool> gInitialised{false};

// Prints the pending Java exception, such as FindClass's NoClassDefFoundError, then ends the
// process with status 1; the caller never resumes.
[[noreturn]] void failInitialisation(JNIEnv* env) {
    if (env->ExceptionOccurred())
        env->ExceptionDescribe();
    std::exit(1);
}

jclass findGlobalClass(JNIEnv* env, char const* name) {
    jclass local = env->FindClass(name);
    if (!local) {
        std::fprintf(stderr, "Could not find class %s\n", name);
        failInitialisation(env);
    }
    // A global reference keeps the class usable after this native frame's local references are
    // gone.
    auto global = static_cast<jclass>(env->NewGlobalRef(local));
    env->DeleteLocalRef(local);
    return global;
}

jfieldID findDoubleField(JNIEnv* env, jclass javaClass, char const* name) {
    // "D" is the JNI signature of a Java double.
    jfieldID field = env->GetFieldID(javaClass, name, "D");
    if (!field) {
        std::fprintf(stderr, "Could not find field %s with signature %s\n", name, "D");
        failInitialisation(env);
    }
    return field;
}

void requireInitialised() {
    // The acquire load pairs with the release store in initialiseJavaClassCache.
    if (!gInitialised.load(std::memory_order_acquire))
        throw JavaThrowable{"java/lang/IllegalStateException",
                            base::core::String("CairoGraphicsOutput.init has not been called")};
}

jobject newResult(JNIEnv* env, ResultClass which, jvalue const* arguments) {
    requireInitialised();
    CachedConstructor const& cached = gResultClasses[which];
    // NewObjectA takes the jvalues in the descriptor's order, so each builder's array must follow
    // its class's constructor.
    jobject result = env->NewObjectA(cached.javaClass, cached.constructor, arguments);
    if (env->ExceptionCheck()) {
        env->ExceptionDescribe();
        // Cleared so the caller gets null with no exception left pending.
        env->ExceptionClear();
        return nullptr;
    }
    return result;
}

// d and f fill the jvalue member that matches a D or F in the descriptor.
jvalue d(double value) {
    jvalue v;
    v.d = value;
    return v;
}

jvalue f(double value) {
    jvalue v;
    v.f = static_cast<jfloat>(value);
    return v;
}

}  // namespace

void initialiseJavaClassCache(JNIEnv* env) {
    std::lock_guard<std::mutex> lock(gInitMutex);
    // A relaxed load is enough here: the flag is written only under this mutex. A second caller,
    // or one that waited on the lock, returns without redoing the lookups.
    if (gInitialised.load(std::memory_order_relaxed))
        return;
    for (CachedConstructor& cached : gResultClasses) {
        cached.javaClass = findGlobalClass(env, cached.className);
        cached.constructor = env->GetMethodID(cached.javaClass, "<init>", cached.descriptor);
        if (!cached.constructor) {
            std::fprintf(stderr, "Could not find constructor with signature %s\n", cached.descriptor);
            failInitialisation(env);
        }
    }
    gDoublePointClass = findGlobalClass(env, kDoublePointClass);
    gDoublePointFields.x = findDoubleField(env, gDoublePointClass, "mX");
    gDoublePointFields.y = findDoubleField(env, gDoublePointClass, "mY");
    gInitialised.store(true, std::memory_order_release);
}

// Returns with the exception pending; the Java exception appears only once the native returns.
void throwIfCairoStatus(JNIEnv* env, cairo_status_t status) {
    if (status == CAIRO_STATUS_SUCCESS)
        return;
    // Looked up on each failure rather than cached at initialisation.
    jclass exceptionClass = env->FindClass("com/vexmar/graphics/cairo/CairoException");
    if (!exceptionClass)
        return;  // FindClass left its NoClassDefFoundError pending
    // cairo's status texts are ASCII, which modified UTF-8 carries unchanged.
    env->ThrowNew(exceptionClass, cairo_status_to_string(status));
    env->DeleteLocalRef(exceptionClass);
}

void throwIfCairoError(JNIEnv* env, cairo_t* context) {
    throwIfCairoStatus(env, cairo_status(context));
}

void throwIfCairoSurfaceError(JNIEnv* env, cairo_surface_t* surface) {
    throwIfCairoStatus(env, cairo_surface_status(surface));
}

jobject newDoubleRectangle(JNIEnv* env, double x1, double y1, double x2, double y2) {
    // Converts corners to origin and size: (1, 2)–(4, 6) gives x 1, y 2, width 3, height 4; when
    // x2 < x1 the width comes out negative.
    jvalue const arguments[] = {d(x1), d(y1), d(x2 - x1), d(y2 - y1)};
    return newResult(env, doubleRectangle, arguments);
}

jobject newFloatRectangle(JNIEnv* env, double x1, double y1, double x2, double y2) {
    // The size is computed in double precision, then each value is narrowed.
    jvalue const arguments[] = {f(x1), f(y1), f(x2 - x1), f(y2 - y1)};
    return newResult(env, floatRectangle, arguments);
}

jobject newFontExtents(JNIEnv* env, cairo_font_extents_t const& e) {
    jvalue const arguments[] = {d(e.ascent), d(e.descent), d(e.height), d(e.max_x_advance), d(e.max_y_advance)};
    return newResult(env, fontExtents, arguments);
}

jobject newTextExtents(JNIEnv* env, cairo_text_extents_t const& e) {
    jvalue const arguments[] = {d(e.x_bearing), d(e.y_bearing), d(e.width),
                                d(e.height),    d(e.x_advance), d(e.y_advance)};
    return newResult(env, textExtents, arguments);
}

// env is not used; the fields come from the cache.
PointFields const& getDoublePointFields(JNIEnv*) {
    requireInitialised();
    return gDoublePointFields;
}

}  // namespace graphics::glimrel
