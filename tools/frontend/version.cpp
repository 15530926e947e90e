// The project's version, given by the build (the CMake project's version):
// the one source of --version, the man pages and the packages.
#include "tallix_frontend/command_line.h"

#ifndef TALLIX_VERSION
#error "the build defines TALLIX_VERSION"
#endif

namespace tallix::frontend {

const char* version() { return TALLIX_VERSION; }

}  // namespace tallix::frontend
