// Diagnostics commands and the TLV builder: they allocate nothing of their
// own, and the sweep shows that they keep it so.
#include <cstring>

#include "capture.h"
#include "diag_service.h"
#include "entry_points.h"
#include "tallix/tallix.h"
#include "tallix_platform/cli_command.h"

namespace tallix::test {

namespace p = tallix::platform;

namespace {

// The diagnostics facilities talk to the service with their own messages;
// the scripted counter service steps aside for the call.
Outcome run_diag(int (*handler)(CliContext*), uint32_t cmd_word) {
  DiagService svc(XportAddress{0xFE000000u, 399u}, diag_reply(0, "text\n"));
  p::CliCommand cmd(1, cmd_word);
  cmd.set_sink([](std::string_view) {});
  StdoutCapture capture;
  return {static_cast<uint32_t>(handler(cmd.ctx()))};
}

}  // namespace

std::vector<EntryPoint> diag_tlv_entry_points() {
  std::vector<EntryPoint> e;
  auto none = [](TestService&) {};
  e.push_back({"show_memstats", none, [] { return run_diag(tallix_cli_show_memstats, 0); }, {0}, {}});
  e.push_back({"show_fsmlog", none, [] { return run_diag(tallix_cli_show_fsmlog, 2); }, {0}, {}});
  e.push_back({"debug_show_all", none, [] { return run_diag(tallix_cli_debug_show_all, 3); }, {0}, {}});
  e.push_back({"show_hist_sysev", none, [] { return run_diag(tallix_qorth_show_hist_sysev, 399); }, {0}, {}});
  e.push_back({"show_hist_debug", none, [] { return run_diag(tallix_qorth_show_hist_debug, 399); }, {0}, {}});

  e.push_back({"tlv_builder",
               none,
               [] {
                 StatsTlvMsgHeader* msg = nullptr;
                 tallix_init_tlv_msg(&msg);
                 alignas(4) uint8_t storage[sizeof(LifCntrList) + 2 * sizeof(LifCntrEntry)] = {};
                 auto* list = reinterpret_cast<LifCntrList*>(storage);
                 list->count = 2;
                 list->entry[0].tlv_type = 1;
                 list->entry[1].tlv_type = 7;
                 const LifCntrsDesc desc{5, 1, 2, 3};
                 uint32_t rc = tallix_build_and_add_tlv_to_msg(list, &desc, msg);
                 rc |= tallix_get_tlv_size(list) == 0 ? 1u : 0u;
                 rc |= tallix_lif_cntrs_get_tlv_type(&desc, 5) == 5 ? 0u : 1u;
                 return Outcome{rc};
               },
               {0},
               {}});
  return e;
}

}  // namespace tallix::test
