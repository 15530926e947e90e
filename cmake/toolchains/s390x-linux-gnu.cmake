# Cross build for s390x-linux-gnu with Debian's cross compiler, run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(TALLIX_CROSS_TRIPLE s390x-linux-gnu)
set(TALLIX_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
