# Included from the top level before any target exists: every target of the fuzzing build is compiled
# with libFuzzer's coverage instrumentation and the address and undefined-behaviour checks, so the
# readers under test report what they reach and stop at the first fault.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "MURIVO_BUILD_FUZZERS needs clang, for example: CC=clang-14 CXX=clang++-14 cmake ...")
endif()
if(MURIVO_SANITIZE)
  message(FATAL_ERROR "MURIVO_BUILD_FUZZERS brings its own sanitizers; leave MURIVO_SANITIZE off")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-omit-frame-pointer
                    -fno-sanitize-recover=all)
add_link_options(-fsanitize=address,undefined,float-cast-overflow)
