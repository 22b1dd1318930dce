# Cross build for 32-bit ARM (armhf: ARMv7, hard float) devices with Debian's cross toolchain
# (crossbuild-essential-armhf) and the armhf -dev packages installed through multiarch
# (scripts/install-cross-deps).
#   cmake -S . -B build-armhf -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
set(CELLGATE_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CELLGATE_QEMU qemu-arm)
# GCC notes at every std::map and std::vector iterator passed by value that their ARM calling
# convention changed in GCC 7.1; everything here is built by one GCC 12, so the note says nothing.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
