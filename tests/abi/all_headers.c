/* Every public C header, compiled alone and together, as C11 and as C++. */
#include <tallix/cli.h>
#include <tallix/client.h>
#include <tallix/constants.h>
#include <tallix/handlers.h>
#include <tallix/if_mib_columns.h>
#include <tallix/platform.h>
#include <tallix/records.h>
#include <tallix/tallix.h>
#include <tallix/tlv.h>
#include <tallix/xport.h>
/* The stand-in platform's C headers. */
#include <tallix_platform/ports.h>

#include <stddef.h>

#ifdef __cplusplus
#define TALLIX_STATIC_ASSERT static_assert
#else
#define TALLIX_STATIC_ASSERT _Static_assert
#endif

/* The same on every host: no pointer, and no member wider than its
   neighbours' natural alignment on a 32-bit host. */
TALLIX_STATIC_ASSERT(sizeof(XportAddress) == 8, "XportAddress is 8 bytes");
TALLIX_STATIC_ASSERT(sizeof(XportMessage) == 64, "XportMessage is 64 bytes");
TALLIX_STATIC_ASSERT(sizeof(XportRecvOptions) == 40, "XportRecvOptions is 40 bytes");
TALLIX_STATIC_ASSERT(sizeof(IfIndexRange) == 8, "an interface range is two words");
TALLIX_STATIC_ASSERT(sizeof(IfIndexRangeList) == 4, "ranges start at offset 4");
TALLIX_STATIC_ASSERT(offsetof(IfIndexRangeList, range) == 4, "ranges start at offset 4");
TALLIX_STATIC_ASSERT(sizeof(VlanRangeList) == 8, "VLAN ranges start at offset 8");
TALLIX_STATIC_ASSERT(offsetof(VlanRangeList, range) == 8, "VLAN ranges start at offset 8");
TALLIX_STATIC_ASSERT(sizeof(((VlanRangeList*)0)->range[0]) == 8, "a VLAN range is two words");
TALLIX_STATIC_ASSERT(sizeof(StatsTlvMsgHeader) == 8, "TLV message header is 8 bytes");
TALLIX_STATIC_ASSERT(sizeof(LifCntrsDesc) == 8, "a counter descriptor is a word and three bytes, padded");
TALLIX_STATIC_ASSERT(offsetof(LifCntrsDesc, aux_b) == 6, "descriptor bytes follow the id");
TALLIX_STATIC_ASSERT(sizeof(LifCntrEntry) == 18, "a counter entry is a type and 16 value bytes");
TALLIX_STATIC_ASSERT(offsetof(LifCntrList, entry) == 4, "counter entries start at offset 4");

/* The command-line framework's structs hold pointers: their layout is the
   host C ABI's, 64-bit (LP64) or 32-bit (ILP32). */
TALLIX_STATIC_ASSERT(sizeof(void*) == 8 || sizeof(void*) == 4, "an LP64 or an ILP32 host");
#define TALLIX_LP64_OR_ILP32(lp64, ilp32) (sizeof(void*) == 8 ? (lp64) : (ilp32))
TALLIX_STATIC_ASSERT(offsetof(CliParam, value) == TALLIX_LP64_OR_ILP32(16, 12), "CliParam value");
TALLIX_STATIC_ASSERT(sizeof(CliParam) == TALLIX_LP64_OR_ILP32(24, 16), "CliParam size");
TALLIX_STATIC_ASSERT(offsetof(CliContext, xport_handle) == 4, "CliContext xport_handle");
TALLIX_STATIC_ASSERT(offsetof(CliContext, cmd_word) == 8, "CliContext cmd_word");
TALLIX_STATIC_ASSERT(offsetof(CliContext, params) == TALLIX_LP64_OR_ILP32(16, 12), "CliContext params");
TALLIX_STATIC_ASSERT(offsetof(CliContext, redundancy_role) == TALLIX_LP64_OR_ILP32(24, 16),
                     "CliContext redundancy_role");
TALLIX_STATIC_ASSERT(offsetof(CliContext, request) == TALLIX_LP64_OR_ILP32(32, 20), "CliContext request");
TALLIX_STATIC_ASSERT(sizeof(CliContext) == TALLIX_LP64_OR_ILP32(40, 24), "CliContext size");

int tallix_header_check(void);
int tallix_header_check(void) { return (int)(TALLIX_E_FAILED & 0xFF); }
