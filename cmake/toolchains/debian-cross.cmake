# What both cross hosts share: Debian's cross compiler for TALLIX_CROSS_TRIPLE,
# its sysroot, and qemu-user (TALLIX_CROSS_QEMU) to run every program the
# build runs (tests, GoogleTest discovery, the daemon the tests start). A
# host's toolchain file sets those two names and includes this one.
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${TALLIX_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TALLIX_CROSS_TRIPLE}-g++)
set(CMAKE_NM ${TALLIX_CROSS_TRIPLE}-nm)

set(CMAKE_FIND_ROOT_PATH /usr/${TALLIX_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The emulated loader reads the build machine's /etc/ld.so.cache, which may
# list that machine's own libraries for this host (x86 multilib in /lib32): a
# C library of another build than the sysroot's loader hangs the first
# thread it starts. A run path to the sysroot makes the loader take the
# sysroot's libraries first.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath,/usr/${TALLIX_CROSS_TRIPLE}/lib")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-Wl,-rpath,/usr/${TALLIX_CROSS_TRIPLE}/lib")

set(CMAKE_CROSSCOMPILING_EMULATOR ${TALLIX_CROSS_QEMU};-L;/usr/${TALLIX_CROSS_TRIPLE})
