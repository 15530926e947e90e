/** @file
 * libtallix: client of the switch's forwarding-statistics service. Includes
 * every public header of the library. */
#ifndef TALLIX_TALLIX_H
#define TALLIX_TALLIX_H

#include "tallix/cli.h"
#include "tallix/client.h"
#include "tallix/constants.h"
#include "tallix/handlers.h"
#include "tallix/platform.h"
#include "tallix/records.h"
#include "tallix/tlv.h"
#include "tallix/xport.h"

#endif
