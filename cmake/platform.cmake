# The build's platform choices, made once here: the CMakeLists.txt of the
# library, its tests, bench and fuzzers read these variables rather than
# asking about the platform themselves.
#
#   PLOVRIN_WINDOWS      the library is a Windows DLL (mingw-w64)
#   PLOVRIN_ELF          the library is an ELF shared object
#   PLOVRIN_POSIX        the POSIX facilities some tests use exist (fork, mmap)
#   PLOVRIN_PROCESSOR    x86_64, aarch64 or other
#   PLOVRIN_AVX2_WALKS   a second copy of the fast walks is built for AVX2 and
#                        chosen at run time (src/dispatch/)
#   PLOVRIN_MODULE_FILE  the file name hosts load the library by
#   PLOVRIN_SANITIZED    the build carries PLOVRIN_SANITIZERS
#   PLOVRIN_FP_FLAGS     the flags every piece of code that computes results
#                        is built with

if(WIN32)
  set(PLOVRIN_WINDOWS ON)
else()
  set(PLOVRIN_WINDOWS OFF)
endif()
if(NOT WIN32 AND NOT APPLE)
  set(PLOVRIN_ELF ON)
else()
  set(PLOVRIN_ELF OFF)
endif()
if(UNIX)
  set(PLOVRIN_POSIX ON)
else()
  set(PLOVRIN_POSIX OFF)
endif()

if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(PLOVRIN_PROCESSOR x86_64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(PLOVRIN_PROCESSOR aarch64)
else()
  set(PLOVRIN_PROCESSOR other)
endif()

if(PLOVRIN_PROCESSOR STREQUAL "x86_64" AND NOT APPLE)
  set(PLOVRIN_AVX2_WALKS ON)
else()
  set(PLOVRIN_AVX2_WALKS OFF)
endif()

if(PLOVRIN_WINDOWS)
  set(PLOVRIN_MODULE_FILE "plovrin.dll")
else()
  set(PLOVRIN_MODULE_FILE "libplovrin.so")
endif()

set(PLOVRIN_SANITIZERS "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")
if(PLOVRIN_SANITIZERS)
  set(PLOVRIN_SANITIZED ON)
  add_compile_options(-fsanitize=${PLOVRIN_SANITIZERS} -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${PLOVRIN_SANITIZERS})
  # Clang links its sanitizer runtimes into programs only, statically; a
  # shared library linked with --no-undefined takes the runtimes' shared
  # copies instead, as GCC's driver does by default.
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    add_link_options($<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>:-shared-libsan>)
  endif()
else()
  set(PLOVRIN_SANITIZED OFF)
endif()

# Exactness: one IEEE operation at a time, in the caller's rounding mode.
# No contraction into fused multiply-add, no reassociation, and no errno from
# the square root instruction (the library sets errno itself).
set(PLOVRIN_FP_FLAGS -ffp-contract=off -fno-fast-math -frounding-math -fno-math-errno)

# Windows finds a DLL next to the program that loads it: the library, the
# tests and the examples share one directory.
if(PLOVRIN_WINDOWS)
  set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin)
endif()
