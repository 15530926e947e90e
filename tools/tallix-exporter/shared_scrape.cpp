#include "shared_scrape.h"

#include <malloc.h>

#include <utility>
#include <vector>

namespace tallix::exporter {

namespace {

// Gives the heap's free pages back to the system. A large chassis' scrape
// builds hundreds of megabytes of families and text; without this glibc
// keeps them in its arenas after the scrape.
void return_free_memory() { (void)malloc_trim(0); }

using Families = std::shared_ptr<const std::vector<Family>>;

Families share(std::vector<Family> families) {
  return Families(new std::vector<Family>(std::move(families)), [](const std::vector<Family>* f) {
    delete f;
    return_free_memory();
  });
}

}  // namespace

struct SharedScrape::Result {
  Families families;
  std::mutex mu;
  std::vector<Body> bodies;  // one a format and collector mask asked for

  Body body(Format f, uint32_t collectors) {
    std::lock_guard<std::mutex> lock(mu);
    for (const Body& b : bodies)
      if (b->format() == f && b->collectors() == collectors) return b;
    bodies.push_back(std::make_shared<const Exposition>(families, f, collectors));
    return bodies.back();
  }
};

struct SharedScrape::Flight {
  uint32_t collectors = 0;
  bool done = false;
  std::shared_ptr<Result> result;
};

SharedScrape::SharedScrape(Collector& collector, LogSink log) : collector_(collector), log_(std::move(log)) {}

std::shared_ptr<SharedScrape::Result> SharedScrape::collect(uint32_t collectors) {
  ScrapeOutcome outcome = collector_.scrape(collectors);
  if (!outcome.success && outcome.error != last_error_) {
    if (log_) log_("scrape failed: " + outcome.error);
  } else if (outcome.success && !last_error_.empty()) {
    if (log_) log_("scrapes succeed again");
  }
  last_error_ = outcome.success ? std::string() : outcome.error;
  auto result = std::make_shared<Result>();
  result->families = share(std::move(outcome.families));
  return result;
}

Body SharedScrape::body(Format f, uint32_t collectors) {
  std::shared_ptr<Result> result;
  std::unique_lock<std::mutex> lock(mu_);
  // A collection in flight that runs fewer collectors is waited for, then
  // one of this scrape's own starts (unless another caller started one
  // that serves it meanwhile).
  while (current_ && (collectors & ~current_->collectors) != 0) {
    std::shared_ptr<Flight> flight = current_;
    ++waiting_;
    cv_.wait(lock, [&] { return flight->done; });
    --waiting_;
  }
  if (current_) {
    std::shared_ptr<Flight> flight = current_;
    ++waiting_;
    cv_.wait(lock, [&] { return flight->done; });
    --waiting_;
    result = flight->result;
  } else {
    auto flight = std::make_shared<Flight>();
    flight->collectors = collectors;
    current_ = flight;
    ++collections_;
    lock.unlock();
    result = collect(collectors);
    lock.lock();
    flight->result = result;
    flight->done = true;
    current_.reset();
    cv_.notify_all();
  }
  lock.unlock();
  return result->body(f, collectors);
}

uint64_t SharedScrape::collections() const {
  std::lock_guard<std::mutex> lock(mu_);
  return collections_;
}

size_t SharedScrape::waiting() const {
  std::lock_guard<std::mutex> lock(mu_);
  return waiting_;
}

}  // namespace tallix::exporter
