# -DSANITIZE=address,undefined (or thread) builds everything, tests included, with those sanitizers.
set(SANITIZE "" CACHE STRING "Comma-separated sanitizers to build with (address,undefined or thread)")
if(SANITIZE)
  set(_san_flags -fsanitize=${SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_compile_options(${_san_flags})
  add_link_options(${_san_flags})
endif()
