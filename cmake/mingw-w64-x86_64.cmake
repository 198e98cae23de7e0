# Cross build for 64-bit Windows with Debian's mingw-w64 (posix threads), linked statically so
# that an .exe needs no DLL beside it. The dependencies built for it by
# scripts/windows-deps.sh are looked for under KORVANE_WINDOWS_DEPS. Programs built here run
# under wine64 through scripts/wine-run.sh, which also lets gtest_discover_tests list the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${triplet}-windres)

set(KORVANE_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix"
    CACHE PATH "Where scripts/windows-deps.sh installed JsonCpp and GoogleTest for Windows")
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${KORVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Vista's socket and file calls (inet_ntop, if_nametoindex, GetFileInformationByHandleEx).
# C99 printf (%zu, %lld) rather than the old Microsoft one.
set(windows_defines
    "-D_WIN32_WINNT=0x0600 -DWIN32_LEAN_AND_MEAN -DNOMINMAX -DUNICODE -D_UNICODE -D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_C_FLAGS_INIT "${windows_defines}")
set(CMAKE_CXX_FLAGS_INIT "${windows_defines}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

set(CMAKE_CROSSCOMPILING_EMULATOR
    "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh")
