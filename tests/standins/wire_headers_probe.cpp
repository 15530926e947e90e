// Compiles with a stand-in's include flags: the wire layouts are shared with
// the library, and the installed headers are seen.
#include "tallix/records.h"
#include "wire/be.h"
#include "wire/diag_messages.h"
#include "wire/messages.h"

int main() { return 0; }
