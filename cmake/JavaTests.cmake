# The Java side of the JNI libraries' tests.
#
#   vexmar_add_java_classes(NAME <name> SOURCES <java files>...)
#     compiles the classes that declare the natives with `javac -h`, which writes the JNI
#     headers; sets <name>_CLASSES_DIR and <name>_HEADERS_DIR in the caller's scope, and the
#     classes folder as property VEXMAR_CLASSES_DIR of the target <name>_java.
#   vexmar_jni_source(<target> <name> <source> <java class>...)
#     compiles <source> with `-include` of each class's generated header, so that a native whose
#     signature differs from the Java declaration does not compile.
#   vexmar_add_java_tests(NAME <test> CLASSES <name> LIBRARIES <targets>... SOURCES <java files>...
#                         [PROPERTIES <name=value>...] [LABELS <label>...])
#     compiles JUnit 5 tests against the classes and runs each test class (a source whose name
#     ends in Test.java) as the CTest case <test>.<class>, in a JVM of its own with -Xcheck:jni;
#     a case fails when the JVM prints a JNI warning. One JVM per class keeps each case short
#     under the sanitizers; the classes of one call never run at the same time. A sanitized build loads
#     AddressSanitizer or ThreadSanitizer into the JVM. The tests see the system properties
#     vexmar.test.classpath and vexmar.test.librarypath (for child JVMs) and each PROPERTIES entry.

set(JAVA_HOME "$ENV{JAVA_HOME}" CACHE PATH "JDK used by the JNI builds and tests")
if(NOT JAVA_HOME)
  set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-amd64 CACHE PATH "" FORCE)
endif()
find_program(VEXMAR_JAVAC javac HINTS ${JAVA_HOME}/bin NO_DEFAULT_PATH REQUIRED)
find_program(VEXMAR_JAVA java HINTS ${JAVA_HOME}/bin NO_DEFAULT_PATH REQUIRED)
find_file(VEXMAR_JUNIT_CONSOLE junit-platform-console-standalone.jar PATHS /usr/share/java REQUIRED)

function(vexmar_add_java_classes)
  cmake_parse_arguments(ARG "" "NAME" "SOURCES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-java)
  add_custom_command(
    OUTPUT ${out}/classes.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/classes ${out}/headers
    COMMAND ${VEXMAR_JAVAC} -Xlint:all -Werror -h ${out}/headers -d ${out}/classes ${ARG_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/classes.stamp
    DEPENDS ${ARG_SOURCES}
    COMMENT "javac -h: ${ARG_NAME}"
    VERBATIM)
  add_custom_target(${ARG_NAME}_java DEPENDS ${out}/classes.stamp)
  set_target_properties(${ARG_NAME}_java PROPERTIES VEXMAR_CLASSES_DIR ${out}/classes)
  set(${ARG_NAME}_CLASSES_DIR ${out}/classes PARENT_SCOPE)
  set(${ARG_NAME}_HEADERS_DIR ${out}/headers PARENT_SCOPE)
endfunction()

function(vexmar_jni_source target name source)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}-java)
  set(options "")
  foreach(class ${ARGN})
    string(REPLACE "." "_" header ${class})
    list(APPEND options -include ${out}/headers/${header}.h)
  endforeach()
  set_property(SOURCE ${source} APPEND PROPERTY COMPILE_OPTIONS ${options})
  set_property(SOURCE ${source} APPEND PROPERTY OBJECT_DEPENDS ${out}/classes.stamp)
  add_dependencies(${target} ${name}_java)
endfunction()

function(vexmar_add_java_tests)
  cmake_parse_arguments(ARG "" "NAME;CLASSES" "LIBRARIES;SOURCES;PROPERTIES;LABELS" ${ARGN})
  set(classes ${CMAKE_CURRENT_BINARY_DIR}/${ARG_CLASSES}-java/classes)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${ARG_NAME}-java-tests)
  add_custom_command(
    OUTPUT ${out}/classes.stamp
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${out}/classes
    COMMAND ${VEXMAR_JAVAC} -Xlint:all -Werror -cp ${classes}:${VEXMAR_JUNIT_CONSOLE} -d ${out}/classes ${ARG_SOURCES}
    COMMAND ${CMAKE_COMMAND} -E touch ${out}/classes.stamp
    DEPENDS ${ARG_SOURCES} ${CMAKE_CURRENT_BINARY_DIR}/${ARG_CLASSES}-java/classes.stamp
    COMMENT "javac: ${ARG_NAME} tests"
    VERBATIM)
  add_custom_target(${ARG_NAME}_java_tests ALL DEPENDS ${out}/classes.stamp)
  add_dependencies(${ARG_NAME}_java_tests ${ARG_CLASSES}_java ${ARG_LIBRARIES})

  set(librarypath "")
  foreach(lib ${ARG_LIBRARIES})
    list(APPEND librarypath $<TARGET_FILE_DIR:${lib}>)
  endforeach()
  string(REPLACE ";" ":" librarypath "${librarypath}")
  set(properties -Dvexmar.test.classpath=${classes}:${out}/classes -Dvexmar.test.librarypath=${librarypath})
  foreach(p ${ARG_PROPERTIES})
    list(APPEND properties -D${p})
  endforeach()

  set(environment "")
  if(SANITIZE MATCHES "address")
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan OUTPUT_STRIP_TRAILING_WHITESPACE)
    # The C++ runtime is preloaded too: the JVM loads it only with the library, after
    # AddressSanitizer has looked for the __cxa_throw it intercepts, and the first C++ throw
    # would then fail AddressSanitizer's check.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxxruntime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment LD_PRELOAD=${asan}:${cxxruntime}
                    ASAN_OPTIONS=handle_segv=0:detect_leaks=0:allow_user_segv_handler=1)
  elseif(SANITIZE MATCHES "thread")
    # The runtime must be there before the JVM starts: loaded with the library, it finds no room
    # for its thread-local storage.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libtsan.so
                    OUTPUT_VARIABLE tsan OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(environment LD_PRELOAD=${tsan}
                    TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/cmake/JvmThreadSanitizer.supp)
  endif()

  set(testclasses "")
  foreach(source ${ARG_SOURCES})
    if(source MATCHES "/java/test/(.+Test)\\.java$")
      string(REPLACE "/" "." class ${CMAKE_MATCH_1})
      list(APPEND testclasses ${class})
    endif()
  endforeach()
  if(NOT testclasses)
    message(FATAL_ERROR "${ARG_NAME}: no source names a test class (…Test.java)")
  endif()
  foreach(class ${testclasses})
    string(REGEX REPLACE ".*\\." "" simplename ${class})
    set(test ${ARG_NAME}.${simplename})
    # Without performance data the JVM writes nothing into the system temporary folder, where a
    # JVM stopped by a timeout would leave it.
    add_test(NAME ${test}
      COMMAND ${VEXMAR_JAVA} -Xcheck:jni -XX:-UsePerfData -Djava.library.path=${librarypath} ${properties}
              -jar ${VEXMAR_JUNIT_CONSOLE} --disable-banner --details=tree --fail-if-no-tests
              --class-path ${classes}:${out}/classes --select-class ${class})
    # -Xcheck:jni only warns; a warning is a failed test here. The classes of one call run one
    # after another, as in one JVM: they share the library's process-wide resources (resource
    # folders, semaphore and segment names, the user's inotify watches).
    set_tests_properties(${test} PROPERTIES RESOURCE_LOCK ${ARG_NAME}
      FAIL_REGULAR_EXPRESSION "WARNING in native method;WARNING: JNI local refs;AddressSanitizer;ThreadSanitizer;runtime error:")
    if(environment)
      set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT ${environment})
    endif()
    if(ARG_LABELS)
      set_property(TEST ${test} APPEND PROPERTY LABELS ${ARG_LABELS})
    endif()
  endforeach()
endfunction()
