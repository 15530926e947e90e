// The library's interface operations over the socket transport to the
// statistics daemon: the whole exchange as another process of the switch
// sees it.
#include "suite.h"

namespace tallix::bench {

void register_ops_socket() {}

}  // namespace tallix::bench
