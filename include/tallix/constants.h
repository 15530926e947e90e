/** @file
 * Named constants of the statistics service protocol and of libtallix. */
#ifndef TALLIX_CONSTANTS_H
#define TALLIX_CONSTANTS_H

/* the statistics service's transport address */
/** The node of the statistics service's address. */
#define TALLIX_SERVICE_NODE 0xFE000000u
/** The service number of the statistics service's address. */
#define TALLIX_SERVICE_ID 399u

/* opcodes of the statistics service */
/** Get (or get-next) VLAN counters. */
#define TALLIX_OPC_GET_VLAN_COUNTERS 0x7803u
/** Get interface counters. */
#define TALLIX_OPC_GET_INTF_COUNTERS 0x7805u
/** Clear the counters of listed interfaces. */
#define TALLIX_OPC_CLEAR_INTF_COUNTERS 0x7807u
/** Clear the counters of every interface. */
#define TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS 0x7808u
/** Set the sampling rate of listed ports. */
#define TALLIX_OPC_SET_PORT_RATE 0x7809u
/** Clear VLAN counters (listed VLANs or all). */
#define TALLIX_OPC_CLEAR_VLAN_COUNTERS 0x780Au

/* request types of a counter request */
/** Request type: the listed objects. */
#define TALLIX_REQ_GET 1u
/** Request type: the object after the one listed (a walk step). */
#define TALLIX_REQ_GET_NEXT 2u
/** Request type: clear the listed objects. */
#define TALLIX_REQ_CLEAR 3u

/* key types of a counter key */
/** Key type of a VLAN key (and record): its id is a VLAN id. */
#define TALLIX_KEY_VLAN 1u
/** Key type of an interface key (and record): its id is an if_index. */
#define TALLIX_KEY_INTF 2u

/* the library's own result codes */
/** A request could not be built, sent or answered (the general failure). */
#define TALLIX_E_FAILED 0x418D0001u
/** Memory for a request or a copy could not be allocated. */
#define TALLIX_E_NOMEM 0x418D0002u
/** An argument or a reply that cannot be used (empty list, reply too short). */
#define TALLIX_E_INVALID 0x418D0003u
/** A walk is over: the service has nothing after the key, or this was the last. */
#define TALLIX_E_NO_MORE 0x418D000Cu
/** A TLV block does not fit the TLV statistics message. */
#define TALLIX_E_MSG_FULL 0x418D0012u

/** The most VLANs in one request. */
#define TALLIX_VLAN_BATCH 200u

/* scopes of a VLAN clear request */
/** VLAN clear scope: the listed VLANs. */
#define TALLIX_VLAN_CLEAR_LISTED 1u
/** VLAN clear scope: every VLAN. */
#define TALLIX_VLAN_CLEAR_ALL 2u

#endif
