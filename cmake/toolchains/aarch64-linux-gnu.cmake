# Cross build for arm64 devices with Debian's cross toolchain (crossbuild-essential-arm64) and the
# arm64 -dev packages installed side by side through multiarch (scripts/install-cross-deps).
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
set(CELLGATE_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CELLGATE_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
