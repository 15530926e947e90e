// Which TLV type each logical-interface counter carries, and the first type
// a block of each counter kind refuses.
#include "support/public_api.h"

extern "C" {

// Row: counter kind 0..2; column: counter index 0..7. A counter's TLV type
// is its index in every kind.
const uint16_t tlv_type_tbl[3][8] = {
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
    {0, 1, 2, 3, 4, 5, 6, 7},
};

const uint32_t tallix_cntr_type_max[3] = {8, 8, 8};

uint16_t tallix_lif_cntrs_get_tlv_type(const LifCntrsDesc* desc, uint32_t index) {
  // Both error values lie above every type of the table.
  constexpr uint16_t kBadKind = 0x0013;
  constexpr uint16_t kBadIndex = 0x0015;
  if (desc == nullptr || desc->cntr_kind > 2) return kBadKind;
  if (index > 7) return kBadIndex;
  return tlv_type_tbl[desc->cntr_kind][index];
}

}  // extern "C"
