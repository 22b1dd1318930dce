# What both Debian cross toolchain files share. Set CELLGATE_TRIPLET, CMAKE_SYSTEM_PROCESSOR and
# CELLGATE_QEMU before including this file.
#
# Debian's multiarch puts the foreign libraries and their .pc files under /usr/lib/TRIPLET and
# the headers they share with the build machine under /usr/include, so the sysroot is "/" and the
# search is steered by the library architecture, not by a separate root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CELLGATE_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${CELLGATE_TRIPLET}-g++)
set(CMAKE_AR ${CELLGATE_TRIPLET}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${CELLGATE_TRIPLET}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${CELLGATE_TRIPLET}-strip CACHE FILEPATH "")
set(CMAKE_LIBRARY_ARCHITECTURE ${CELLGATE_TRIPLET})

# pkg-config's cross wrapper reads only the TRIPLET's .pc files (and the architecture-free ones).
set(PKG_CONFIG_EXECUTABLE /usr/bin/${CELLGATE_TRIPLET}-pkg-config CACHE FILEPATH "")

# Programs (the build's own tools) come from the build machine; libraries, headers and CMake
# packages only from the target's multiarch directories.
set(CMAKE_FIND_ROOT_PATH /usr/${CELLGATE_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# CTest runs the target's test programs through qemu-user. They load the multiarch C library
# (libc6:ARCH, pulled in by the -dev packages) with its own ELF interpreter, /lib/ld-linux-*.so:
# hence "-L /". The cross toolchain's copy in /usr/TRIPLET/lib is for linking only; its
# interpreter with the multiarch libc.so.6 (another Debian revision of glibc) corrupts the
# thread list at the first pthread_create and hangs the daemon.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CELLGATE_QEMU} -L /)
