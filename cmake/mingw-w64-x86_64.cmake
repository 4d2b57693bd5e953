# Cross-compiling for 64-bit Windows with Debian's mingw-w64 (the posix thread model, which
# std::thread and std::mutex need):
#   cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DKESTRUNE_WINDOWS_DEPS=$(scripts/windows-deps.sh)
# The test programs run under Wine where it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

# The libraries scripts/windows-deps.sh built (its prefix), found before the cross system's.
# Kept in the environment as well: CMake reads this file again for every check it compiles.
set(KESTRUNE_WINDOWS_DEPS "$ENV{KESTRUNE_WINDOWS_DEPS}" CACHE PATH
    "The prefix of the Windows libraries scripts/windows-deps.sh built")
set(ENV{KESTRUNE_WINDOWS_DEPS} "${KESTRUNE_WINDOWS_DEPS}")

set(CMAKE_FIND_ROOT_PATH ${KESTRUNE_WINDOWS_DEPS} /usr/${triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config finds the cross system's libraries, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "${KESTRUNE_WINDOWS_DEPS}/lib/pkgconfig:/usr/${triplet}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# The programs carry the C and C++ run-times in themselves; the libraries they link are DLLs
# shipped beside them (winpthread's among them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

find_program(KESTRUNE_WINE NAMES wine64 wine HINTS /usr/lib/wine)
if(KESTRUNE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUNE_WINE})
endif()
