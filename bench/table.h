// The one table of a run: each operation's median beside its floor and its
// peer, the ratios from the same run, and the goal each is read against.
#ifndef TALLIX_BENCH_TABLE_H
#define TALLIX_BENCH_TABLE_H

#include <cstdio>

namespace tallix::bench {

void print_table(std::FILE* out);

}  // namespace tallix::bench

#endif
