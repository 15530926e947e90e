#include "suite.h"

namespace tallix::bench {

void register_ops_tlv() {}

}  // namespace tallix::bench
