// The VLAN view of a counter record: its id and twenty traffic counters as
// 21 labelled lines in the command's reply.
#ifndef TALLIX_HANDLERS_VLAN_RECORD_PRINT_H
#define TALLIX_HANDLERS_VLAN_RECORD_PRINT_H

#include "tallix/cli.h"
#include "wire/be.h"

namespace tallix::handlers {

// Prints the 21 lines of the record at the start of `record` (inside a
// received reply) into the reply of the command `req`: each value's text
// from cli_tuple, given the address of the big-endian field in the record,
// through cli_print with the line's format. Prints nothing when `record`
// does not hold a whole 548-byte record.
void print_vlan_record(CliRequest* req, wire::ByteView record);

}  // namespace tallix::handlers

#endif
