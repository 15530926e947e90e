// Must not compile with a stand-in's include flags: of the library's private
// folders only wire/ is among them. PRIVATE_HEADER is "client/exchange.h",
// "handlers/dump_args.h" or "support/heap.h", as the test gives it.
#include PRIVATE_HEADER

int main() { return 0; }
