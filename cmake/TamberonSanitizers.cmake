# Sanitizer builds: -DTAMBERON_SANITIZE=address,undefined (or thread) compiles and links everything,
# the JUCE modules included, with those sanitizers. Use a build folder of its own
# (tools/run-sanitized-tests.sh does).
set(TAMBERON_SANITIZE "" CACHE STRING "Sanitizers to build with: address,undefined or thread (empty: none)")
option(TAMBERON_BUILD_FUZZERS "Build the libFuzzer targets in fuzz/ (clang only; instruments everything)" OFF)

if(TAMBERON_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "TAMBERON_BUILD_FUZZERS needs clang: configure with -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  if(NOT TAMBERON_SANITIZE)
    set(TAMBERON_SANITIZE address,undefined CACHE STRING "" FORCE)
  endif()
  # Coverage feedback for libFuzzer in every object; only the fuzz targets link libFuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()

if(TAMBERON_SANITIZE)
  string(REPLACE "," ";" _tamberon_sanitizers "${TAMBERON_SANITIZE}")

  foreach(_s IN LISTS _tamberon_sanitizers)
    if(NOT _s MATCHES "^(address|undefined|thread|leak)$")
      message(FATAL_ERROR "TAMBERON_SANITIZE: unknown sanitizer '${_s}' (address, undefined, thread, leak)")
    endif()
  endforeach()

  if("thread" IN_LIST _tamberon_sanitizers AND ("address" IN_LIST _tamberon_sanitizers OR "leak" IN_LIST _tamberon_sanitizers))
    message(FATAL_ERROR "TAMBERON_SANITIZE: thread cannot be combined with address or leak")
  endif()

  set(_tamberon_sanitize_flags -fsanitize=${TAMBERON_SANITIZE} -fno-omit-frame-pointer -g)

  # Undefined behaviour ends the program, so a test that meets it fails instead of printing and going on.
  if("undefined" IN_LIST _tamberon_sanitizers)
    list(APPEND _tamberon_sanitize_flags -fno-sanitize-recover=undefined)
  endif()

  add_compile_options(${_tamberon_sanitize_flags})
  add_link_options(-fsanitize=${TAMBERON_SANITIZE})
  add_compile_definitions(TAMBERON_SANITIZED=1)
  message(STATUS "Tamberon: building with -fsanitize=${TAMBERON_SANITIZE}")
endif()
