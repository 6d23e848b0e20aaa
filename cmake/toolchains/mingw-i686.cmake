# Cross build for i686 Windows with mingw-w64. Every Windows release still
# supported needs a processor with SSE2, so the 32-bit DLL is built for
# one: the description file reader scans with it.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QPI_MINGW_TRIPLE i686-w64-mingw32)
set(QPI_MINGW_ARCH_FLAGS "-msse2")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
