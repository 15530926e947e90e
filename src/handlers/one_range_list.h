// The one-range IfIndexRangeList the interface commands hand to the client
// API: count 1, first and last if_index both the command's interface. Heap
// memory the command owns and frees on every path.
#ifndef TALLIX_HANDLERS_ONE_RANGE_LIST_H
#define TALLIX_HANDLERS_ONE_RANGE_LIST_H

#include <cstdint>
#include <cstdlib>

#include "tallix/client.h"

namespace tallix::handlers {

class OneRangeList {
 public:
  explicit OneRangeList(uint32_t if_index)
      : list_(static_cast<IfIndexRangeList*>(std::malloc(sizeof(IfIndexRangeList) + sizeof(IfIndexRange)))) {
    if (list_ == nullptr) return;
    list_->count = 1;
    list_->range[0].first_if_index = if_index;
    list_->range[0].last_if_index = if_index;
  }
  ~OneRangeList() { reset(); }
  OneRangeList(const OneRangeList&) = delete;
  OneRangeList& operator=(const OneRangeList&) = delete;

  bool ok() const { return list_ != nullptr; }
  const IfIndexRangeList* get() const { return list_; }
  // Frees the list now.
  void reset() {
    std::free(list_);
    list_ = nullptr;
  }

 private:
  IfIndexRangeList* list_;
};

}  // namespace tallix::handlers

#endif
