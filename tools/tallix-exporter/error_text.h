// Text for a result code of a client call, for the exporter's log lines.
#ifndef TALLIX_EXPORTER_ERROR_TEXT_H
#define TALLIX_EXPORTER_ERROR_TEXT_H

#include <cstdint>
#include <string>

namespace tallix::exporter {

// "TALLIX_E_INVALID (0x418d0003)", "Connection timed out (errno 110)",
// "service result 0x40a00001", ...
std::string result_text(uint32_t code);

}  // namespace tallix::exporter

#endif
