# Shared part of the mingw-w64 toolchain files: QPI_MINGW_TRIPLE names the
# target, QPI_MINGW_ARCH_FLAGS (may be empty) what it compiles for. The posix thread model's compilers are used, whose C++ library has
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

# The same sources give the same bytes wherever they are built: the
# source and build folders are mapped out of the objects (__FILE__, debug
# information; the build folder's mapping, given last, wins for a build
# folder inside the sources), and the PE header's time stamp is left at
# zero instead of the link's time. Each function and datum gets a section
# of its own, so that the link drops what nothing references.
get_filename_component(QPI_TOOLCHAIN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../..
                       ABSOLUTE)
set(QPI_COMPILE_INIT
    "${QPI_MINGW_ARCH_FLAGS} -ffile-prefix-map=${QPI_TOOLCHAIN_SOURCE_DIR}=src -ffile-prefix-map=${CMAKE_BINARY_DIR}=build -ffunction-sections -fdata-sections")
set(CMAKE_C_FLAGS_INIT "${QPI_COMPILE_INIT}")
set(CMAKE_CXX_FLAGS_INIT "${QPI_COMPILE_INIT}")
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT
      "-Wl,--no-insert-timestamp -Wl,--gc-sections")
endforeach()
