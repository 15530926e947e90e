// Must not compile with a front end's include flags: the library's private
// folders and the simulated switch's headers are not among them.
// PRIVATE_HEADER is "wire/be.h", "client/convenience.h", "support/heap.h" or
// "tallix_sim/control.h", as the test gives it.
#include PRIVATE_HEADER

int main() { return 0; }
