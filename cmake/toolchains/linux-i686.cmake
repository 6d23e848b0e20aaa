# Cross build for 32-bit x86 Linux (Debian's i386 architecture) with
# Debian's i686-linux-gnu cross compiler, for the i386 packages. The
# library directory is Debian's multiarch one, /usr/lib/i386-linux-gnu;
# the CUPS header is the same on every architecture and comes from
# /usr/include.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER i686-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_STRIP i686-linux-gnu-strip)
