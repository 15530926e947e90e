// Makes allocations of libtallix.so fail on demand.
//
// The test program that links alloc_fail.cpp defines malloc, calloc, realloc
// and free itself; they forward to the next definition (the C library's, or
// a sanitizer's), and count only the calls made from libtallix.so's own
// code, found by the return address. The platform, the test framework and
// the C library allocate as usual. The allocation chosen by arm() fails, and
// every block libtallix allocated is tracked until it is freed.
#ifndef TALLIX_TESTS_RELIABILITY_ALLOC_FAIL_H
#define TALLIX_TESTS_RELIABILITY_ALLOC_FAIL_H

#include <cstddef>

namespace tallix::test::alloc {

// From now on count the library's allocations from 1; the n-th fails
// (n = 0: none fails).
void arm(unsigned n);
// Stops failing; the counts stay readable.
void disarm();
// Allocations the library asked for since arm(), the failed one included.
unsigned calls();
// Whether the armed allocation was reached (and failed).
bool fired();
// Blocks the library allocated (at any time) and nobody has freed yet.
size_t live_blocks();
// Whether the interposer sees libtallix.so at all (a sanity check).
bool library_found();

}  // namespace tallix::test::alloc

#endif
