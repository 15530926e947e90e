// Whether what a connection has received so far is a whole request, the
// test by which the reception hands a connection to a worker.
#ifndef TALLIX_EXPORTER_REQUEST_READY_H
#define TALLIX_EXPORTER_REQUEST_READY_H

#include <cstddef>
#include <string_view>

namespace tallix::exporter {

// True when `received` holds a whole request: the header up to its blank
// line and the body its Content-Length gives or its chunks up to the last,
// or at least `budget` bytes.
bool request_ready(std::string_view received, size_t budget);

}  // namespace tallix::exporter

#endif
