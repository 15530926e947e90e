// Must not compile with a front end's include flags: the library's private
// folders are not among them. PRIVATE_HEADER is "wire/be.h",
// "client/convenience.h" or "support/heap.h", as the test gives it.
#include PRIVATE_HEADER

int main() { return 0; }
