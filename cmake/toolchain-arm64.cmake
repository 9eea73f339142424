# Cross build for arm64 boards with Debian's multiarch packages: crossbuild-essential-arm64 and
# the :arm64 Qt development and QML module packages (WITH_ARM64=1 scripts/install-deps.sh).
# Qt's host tools (moc, rcc, qmlcachegen) stay the amd64 ones in /usr/lib/qt5/bin, where Debian's
# arm64 CMake files already point. Test programs run under qemu-user 10 (see scripts/test-arm64.sh);
# the arm64 libraries are found through their multiarch folders.
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-arm64.cmake
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# The arm64 packages live in the same root as the amd64 ones, in their multiarch folders.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE BOTH)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# pkg-config (libgpiod) reads the arm64 .pc files only, not the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

find_program(LUMETRA_QEMU_AARCH64 qemu-aarch64)
if(LUMETRA_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${LUMETRA_QEMU_AARCH64}")
endif()
