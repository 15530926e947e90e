// An IfIndexRangeList of one range: Ethernet1/1 to Ethernet1/<n>.
#ifndef TALLIX_BENCH_RANGE_LIST_H
#define TALLIX_BENCH_RANGE_LIST_H

#include <cstdlib>

#include "suite.h"
#include "tallix/client.h"

namespace tallix::bench {

// Owns a heap block with the list header and room for one range, filled with the interface indexes
// of ports 1 and n. The destructor frees the block, and copying is deleted so that it is freed
// only once.
class RangeList {
 public:
  explicit RangeList(size_t n)
      : list_(
            static_cast<IfIndexRangeList*>(std::calloc(1, sizeof(IfIndexRangeList) + sizeof(IfIndexRange)))) {
    list_->count = 1;
    list_->range[0].first_if_index = port_if_index(1);
    list_->range[0].last_if_index = port_if_index(static_cast<uint32_t>(n));
  }
  ~RangeList() { std::free(list_); }
  RangeList(const RangeList&) = delete;
  RangeList& operator=(const RangeList&) = delete;
  const IfIndexRangeList* get() const { return list_; }

 private:
  IfIndexRangeList* list_;
};

}  // namespace tallix::bench

#endif
