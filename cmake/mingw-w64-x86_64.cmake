# Cross-building the Windows programs (64-bit) on Linux with MinGW-w64, as
# Debian packages it (g++-mingw-w64-x86-64):
#
#   cmake --preset windows     (or: cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake)
#
# The compilers of the posix thread model: GoogleTest takes std::mutex and
# std::condition_variable, which GCC 12's win32 thread model does not have.
# The programs use no threads; linked statically, they carry the little of
# winpthread that the C++ runtime calls.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TROVINK_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER NAMES ${TROVINK_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${TROVINK_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${TROVINK_MINGW_TRIPLET}-windres)
find_program(CMAKE_OBJDUMP NAMES ${TROVINK_MINGW_TRIPLET}-objdump)
find_program(CMAKE_STRIP NAMES ${TROVINK_MINGW_TRIPLET}-strip)

# Headers and libraries of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${TROVINK_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
