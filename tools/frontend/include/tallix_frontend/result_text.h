// Text for a result code of a client call, for messages and log lines: the
// platform's error string with the code itself, "timed out (0x0000006e)".
#ifndef TALLIX_FRONTEND_RESULT_TEXT_H
#define TALLIX_FRONTEND_RESULT_TEXT_H

#include <cstdint>
#include <string>

namespace tallix::frontend {

// "success" for 0; else the platform's text followed by the code in hex, once
// (a code the platform has no text for reads "error 0x418d0077").
std::string result_text(uint32_t code);

}  // namespace tallix::frontend

#endif
