# Cross build for x86_64 Windows with mingw-w64, with the posix thread model, whose
# C++ library has std::thread (the tests need it).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QPI_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${QPI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QPI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QPI_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QPI_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under Wine, in the prefix that scripts/wine-env.sh made.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../../scripts/wine-run.sh)
