/*
 * Lets concurrent requests share one scrape: the first caller collects, and those arriving
 * meanwhile wait for its result. Nothing is kept for later requests; the next one after a scrape
 * ends starts another. Each format is rendered at most once per result, and memory goes back to
 * the system as results and bodies are released.
 */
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

// The trim sits in the deleter, so it runs when the last answer using the text lets go of it.
Body make_body(std::string text) {
  return Body(new std::string(std::move(text)), [](const std::string* s) {
    delete s;
    return_free_memory();
  });
}

}  // namespace

struct SharedScrape::Result {
  std::mutex mu;
  std::vector<Family> families;
  Body bodies[2];

  // Members are destroyed only after this block, so the families are freed by hand for the trim to
  // find their pages.
  ~Result() {
    families.clear();
    families.shrink_to_fit();
    return_free_memory();
  }

  Body body(Format f) {
    std::lock_guard<std::mutex> lock(mu);
    Body& b = bodies[f == Format::kOpenMetrics100 ? 1 : 0];
    if (!b) b = make_body(render(families, f));
    return b;
  }
};

struct SharedScrape::Flight {
  bool done = false;
  std::shared_ptr<Result> result;
};

SharedScrape::SharedScrape(Collector& collector, LogSink log) : collector_(collector), log_(std::move(log)) {}

// Runs without mu_, but for one caller at a time, as current_ is set meanwhile; last_error_ relies
// on that. Failures A, A, B and then a success log three lines: A, B and the recovery.
std::shared_ptr<SharedScrape::Result> SharedScrape::collect() {
  ScrapeOutcome outcome = collector_.scrape();
  if (!outcome.success && outcome.error != last_error_) {
    if (log_) log_("scrape failed: " + outcome.error);
  } else if (outcome.success && !last_error_.empty()) {
    if (log_) log_("scrapes succeed again");
  }
  last_error_ = outcome.success ? std::string() : outcome.error;
  auto result = std::make_shared<Result>();
  result->families = std::move(outcome.families);
  return result;
}

Body SharedScrape::body(Format f) {
  std::shared_ptr<Result> result;
  std::unique_lock<std::mutex> lock(mu_);
  if (current_) {
    // A copy of its own, because current_ is reset, and may already be a newer flight, when this
    // waiter wakes.
    std::shared_ptr<Flight> flight = current_;
    ++waiting_;
    cv_.wait(lock, [&] { return flight->done; });
    --waiting_;
    result = flight->result;
  } else {
    auto flight = std::make_shared<Flight>();
    current_ = flight;
    ++collections_;
    // Released while collecting, so that others can join this flight.
    lock.unlock();
    result = collect();
    lock.lock();
    flight->result = result;
    flight->done = true;
    current_.reset();
    cv_.notify_all();
  }
  lock.unlock();
  // Rendering holds only the result's lock, so a new scrape can start meanwhile.
  return result->body(f);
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
