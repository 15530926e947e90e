/* Every public C header, compiled alone and together, as C11 and as C++. */
#include <tallix/constants.h>
#include <tallix/xport.h>
#include <tallix/cli.h>
#include <tallix/platform.h>
#include <tallix/client.h>
#include <tallix/records.h>
#include <tallix/handlers.h>
#include <tallix/tlv.h>
#include <tallix/tallix.h>
#include <tallix/if_mib_columns.h>
/* The stand-in platform's C headers. */
#include <tallix_platform/ports.h>

#ifdef __cplusplus
#define TALLIX_STATIC_ASSERT static_assert
#else
#define TALLIX_STATIC_ASSERT _Static_assert
#endif

TALLIX_STATIC_ASSERT(sizeof(XportAddress) == 8, "XportAddress is 8 bytes");
TALLIX_STATIC_ASSERT(sizeof(XportMessage) == 64, "XportMessage is 64 bytes");
TALLIX_STATIC_ASSERT(sizeof(XportRecvOptions) == 40, "XportRecvOptions is 40 bytes");
TALLIX_STATIC_ASSERT(sizeof(IfIndexRangeList) == 4, "ranges start at offset 4");
TALLIX_STATIC_ASSERT(sizeof(VlanRangeList) == 8, "VLAN ranges start at offset 8");
TALLIX_STATIC_ASSERT(sizeof(StatsTlvMsgHeader) == 8, "TLV message header is 8 bytes");

int tallix_header_check(void);
int tallix_header_check(void) { return (int)(TALLIX_E_FAILED & 0xFF); }
