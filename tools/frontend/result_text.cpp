#include "tallix_frontend/result_text.h"

#include <cstdio>

#include "tallix/platform.h"

namespace tallix::frontend {

std::string result_text(uint32_t code) {
  std::string text = errcode_to_str(code);
  if (code == 0) return text;
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%08x", code);
  // The platform's text for a code it does not know already is the code.
  if (text.find(hex) != std::string::npos) return text;
  return text + " (" + hex + ")";
}

}  // namespace tallix::frontend
