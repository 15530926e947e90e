#include "suite.h"

namespace tallix::bench {

void register_ops_vlan() {}

}  // namespace tallix::bench
