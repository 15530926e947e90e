// Compiles with a front end's include flags: the library's installed headers
// and the front-end library's are what it sees.
#include "tallix/client.h"
#include "tallix/records.h"
#include "tallix_frontend/vlan_list.h"

int main() { return 0; }
