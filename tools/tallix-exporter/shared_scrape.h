// Scrapes that arrive while one is being collected share it: one request
// to the service per collection, and every scraper waiting gets that
// collection's result, so concurrent scrapes of a service that does not
// answer all end after one receive wait instead of queueing one behind
// another.
//
// A collection's families are shared by every answer that sends them, in
// either format, written as they are sent; once the last answer lets go of
// them, the memory goes back to the system (malloc_trim), so a scrape's
// peak does not stay with the process.
#ifndef TALLIX_EXPORTER_SHARED_SCRAPE_H
#define TALLIX_EXPORTER_SHARED_SCRAPE_H

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "collector.h"
#include "exposition.h"
#include "scrape_endpoint.h"

namespace tallix::exporter {

using Body = std::shared_ptr<const Exposition>;

class SharedScrape {
 public:
  // A failed collection is logged through `log` when its error differs from
  // the last one logged, so an outage is one line, not one per scrape; the
  // first success after failures is logged too.
  SharedScrape(Collector& collector, LogSink log);

  // The body of a scrape of the collectors in `collectors` in format `f`:
  // of the collection in flight when it runs them all, or of a new one.
  Body body(Format f, uint32_t collectors = kAllCollectors);

  // Takes `error` as already logged, so that a collection failing the same
  // way logs nothing more.
  void note_failure(std::string error) { last_error_ = std::move(error); }

  // For tests: collections run so far, and callers waiting for one in flight.
  uint64_t collections() const;
  size_t waiting() const;

 private:
  struct Result;
  struct Flight;

  std::shared_ptr<Result> collect(uint32_t collectors);

  Collector& collector_;
  LogSink log_;
  std::string last_error_;  // touched only by the collecting thread
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::shared_ptr<Flight> current_;
  uint64_t collections_ = 0;
  size_t waiting_ = 0;
};

}  // namespace tallix::exporter

#endif
