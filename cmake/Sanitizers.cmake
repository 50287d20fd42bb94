# -DSANITIZE=address,undefined (or thread) builds everything, tests included, with those sanitizers.
# Such builds are optimised at -O1, which the sanitizers are made for: it keeps the reports'
# stacks whole and compiles a third faster than -O2, which CI's time needs.
set(SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined or thread)")
if(SANITIZE)
  set(_san_flags -fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
  set(CMAKE_CXX_FLAGS_RELEASE "-O1")
  set(CMAKE_C_FLAGS_RELEASE "-O1")
endif()
