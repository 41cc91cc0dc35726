# Cross build for the 32-bit ARM (hard-float) target with the Debian
# arm-linux-gnueabihf toolchain. Test programs run under qemu-arm in user
# mode (cmake/armhf-run.sh), with the target's libraries taken from the
# cross sysroot.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(ORVEX_ARMHF_TRIPLE arm-linux-gnueabihf)
set(ORVEX_ARMHF_SYSROOT /usr/${ORVEX_ARMHF_TRIPLE})

set(CMAKE_C_COMPILER ${ORVEX_ARMHF_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${ORVEX_ARMHF_TRIPLE}-g++)

# Large-file interfaces: without them stat() and readdir() of the 32-bit
# ABI fail with EOVERFLOW on ext4 directories (64-bit hash offsets) and
# large files. Unwind tables let backtrace() walk ARM frames for the
# trace facility. -Wno-psabi: GCC notes that the passing of some
# structs changed in GCC 7.1; every object here is built by one compiler.
set(CMAKE_C_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -funwind-tables")
set(CMAKE_CXX_FLAGS_INIT "-D_FILE_OFFSET_BITS=64 -funwind-tables -Wno-psabi")

set(CMAKE_FIND_ROOT_PATH ${ORVEX_ARMHF_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Used by ctest and by gtest_discover_tests to run target programs: qemu-arm
# with the cross sysroot, in a way that lets a program run itself again.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/armhf-run.sh)
