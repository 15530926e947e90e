# Cross build for i686-linux-gnu with Debian's cross compiler, run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(TALLIX_CROSS_TRIPLE i686-linux-gnu)
set(TALLIX_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
