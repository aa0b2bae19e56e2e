# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain.
#
# The posix thread flavour of the compilers is used because the test programs
# need std::thread; the library itself uses no threads and links no thread
# library. Executables are linked statically so that they run without the
# MinGW runtime DLLs (cmake/wine.cmake runs them under wine).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PLOVRIN_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PLOVRIN_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLOVRIN_MINGW_TRIPLET}-g++-posix)
set(CMAKE_Fortran_COMPILER ${PLOVRIN_MINGW_TRIPLET}-gfortran-posix)
set(CMAKE_RC_COMPILER ${PLOVRIN_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${PLOVRIN_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
