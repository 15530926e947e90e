/* Named constants of the statistics service protocol and of libtallix. */
#ifndef TALLIX_CONSTANTS_H
#define TALLIX_CONSTANTS_H

/* the statistics service's transport address */
#define TALLIX_SERVICE_NODE 0xFE000000u
#define TALLIX_SERVICE_ID 399u

/* opcodes of the statistics service */
#define TALLIX_OPC_GET_VLAN_COUNTERS 0x7803u
#define TALLIX_OPC_GET_INTF_COUNTERS 0x7805u
#define TALLIX_OPC_CLEAR_INTF_COUNTERS 0x7807u
#define TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS 0x7808u
#define TALLIX_OPC_SET_PORT_RATE 0x7809u
#define TALLIX_OPC_CLEAR_VLAN_COUNTERS 0x780Au

/* request types of a counter request */
#define TALLIX_REQ_GET 1u
#define TALLIX_REQ_GET_NEXT 2u
#define TALLIX_REQ_CLEAR 3u

/* key types of a counter key */
#define TALLIX_KEY_VLAN 1u
#define TALLIX_KEY_INTF 2u

/* the library's own result codes */
#define TALLIX_E_FAILED 0x418D0001u
#define TALLIX_E_NOMEM 0x418D0002u
#define TALLIX_E_INVALID 0x418D0003u
#define TALLIX_E_NO_MORE 0x418D000Cu
#define TALLIX_E_MSG_FULL 0x418D0012u

/* the most VLANs in one request */
#define TALLIX_VLAN_BATCH 200u

/* scopes of a VLAN clear request */
#define TALLIX_VLAN_CLEAR_LISTED 1u
#define TALLIX_VLAN_CLEAR_ALL 2u

#endif
