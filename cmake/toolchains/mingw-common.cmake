# Shared part of the mingw-w64 toolchain files: QPI_MINGW_TRIPLE names the
# target. The posix thread model's compilers are used, whose C++ library has
# std::thread (the tests need it). Test programs run under Wine; the tests'
# CMakeLists.txt sets the emulator with the Wine prefix of the build.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${QPI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QPI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QPI_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QPI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
