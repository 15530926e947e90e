/// @file
/// The stand-in command-line framework: a command as the framework hands it to
/// a handler (CliContext, parameters, request handle), its arguments by
/// attribute id and in order, and the reply text that cli_print collects and
/// cli_print_flush hands to the command's sink (standard output by default).
/// A command is used by one thread at a time; distinct commands may run on
/// several threads at once.
///
/// Attribute ids: the top byte says what the value is. 0x15 marks a 64-bit
/// counter, every other id renders (through cli_tuple) as a 32-bit number.
#ifndef TALLIX_PLATFORM_CLI_COMMAND_H
#define TALLIX_PLATFORM_CLI_COMMAND_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tallix/cli.h"
#include "tallix/constants.h"

namespace tallix::platform {

/// The attribute ids of the arguments the statistics commands take, and the
/// command words of the diagnostics commands: how the framework hands a
/// command's words to the handlers of libtallix. The handlers' header
/// (tallix/cli.h) defines them; these are its values under C++ names.
namespace cli_attr {
/// interface commands
inline constexpr uint32_t kClearAllInterfaces = TALLIX_ATTR_CLEAR_ALL_INTF;  ///< keyword, presence only
inline constexpr uint32_t kClearInterface = TALLIX_ATTR_CLEAR_INTF;  ///< u32 if_index
inline constexpr uint32_t kRateInterface = TALLIX_ATTR_RATE_INTF;  ///< u32 if_index
inline constexpr uint32_t kRate = TALLIX_ATTR_RATE;  ///< u32 rate
/// VLAN commands
inline constexpr uint32_t kVlanRangeList = TALLIX_ATTR_VLAN_RANGE_LIST;  ///< VlanRangeList, host byte order
/// diagnostics commands
inline constexpr uint32_t kDumpId = TALLIX_ATTR_DUMP_ID;  ///< u32, the dump's selector value
}  // namespace cli_attr

namespace cli_cmdword {
inline constexpr uint32_t kFsmLog = TALLIX_CMD_FSM_LOG;  ///< the one word the fsm-log dump accepts
inline constexpr uint32_t kDebugBrief = TALLIX_CMD_DEBUG_BRIEF;  ///< debug print-out, brief
inline constexpr uint32_t kDebugAll = TALLIX_CMD_DEBUG_ALL;  ///< debug print-out, everything
inline constexpr uint32_t kDebugById = TALLIX_CMD_DEBUG_BY_ID;  ///< debug print-out of one id (all without)
/// The event histories of the statistics service: a history command's word
/// is the number of the service whose histories it shows.
inline constexpr uint32_t kHistoryService = TALLIX_SERVICE_ID;
}  // namespace cli_cmdword

/// The most reply text (printed and flushed together) one command may make.
inline constexpr size_t kCliReplyLimit = size_t{64} << 20;

inline constexpr uint32_t kCliKindKeyword =
    TALLIX_PARAM_KEYWORD;  ///< a parameter's kind: a keyword without value
inline constexpr uint32_t kCliKindValue = TALLIX_PARAM_VALUE;  ///< a parameter's kind: a value

/// Marks the command that runs on this thread, for facilities that are not
/// handed its CliContext (the debug dump prints into the running command's
/// reply). Guards nest: the previous command is current again afterwards.
class CurrentCommand {
 public:
  /// Makes `request` (may be null) the running command of this thread.
  explicit CurrentCommand(CliRequest* request);
  ~CurrentCommand();
  CurrentCommand(const CurrentCommand&) = delete;
  CurrentCommand& operator=(const CurrentCommand&) = delete;

 private:
  CliRequest* previous_;
};

/// The request of the command running on this thread; null when none is.
CliRequest* cli_current_request();

/// One command as the framework hands it to a handler: its arguments, its
/// context and request handle, and the reply text the handler prints. Used
/// by one thread at a time; the context and request live as long as it.
class CliCommand {
 public:
  /// A command without arguments whose requests use `xport_handle`.
  explicit CliCommand(uint32_t xport_handle = 0, uint32_t cmd_word = 0);
  ~CliCommand();
  CliCommand(const CliCommand&) = delete;
  CliCommand& operator=(const CliCommand&) = delete;

  /// Adds an argument (and the matching parameter) with a copy of the value.
  CliCommand& arg(uint32_t attr_id, const void* value, uint32_t length, uint32_t kind = kCliKindValue);
  /// Adds a u32 argument, its value big-endian.
  CliCommand& arg_u32(uint32_t attr_id, uint32_t value, uint32_t kind = kCliKindValue);
  /// Adds a keyword argument without value (kind kCliKindKeyword).
  CliCommand& keyword(uint32_t attr_id);
  /// A VlanRangeList value (host byte order) of the given inclusive ranges.
  CliCommand& vlan_ranges(uint32_t attr_id, const std::vector<std::pair<uint32_t, uint32_t>>& ranges);

  /// The context's redundancy_role (2: this supervisor is the standby).
  void set_redundancy_role(uint32_t role);
  /// The context's cmd_word.
  void set_cmd_word(uint32_t word);
  /// The command has no request handle (cli_request_handle_get gives null).
  void drop_request();
  /// Where flushed reply text goes; unset, it goes to standard output.
  void set_sink(std::function<void(std::string_view)> sink);
  /// The most reply text the command keeps (kCliReplyLimit unless set): past
  /// it the text ends with a line saying it was cut, and cli_print fails.
  void set_reply_limit(size_t bytes);

  /// The context to pass to a handler; valid while the command lives.
  CliContext* ctx();
  /// The command's request handle (what cli_request_handle_get hands out).
  CliRequest* request();
  /// Calls the handler with this command's context, the command current on
  /// this thread for the length of the call; returns the handler's result.
  int run(int (*handler)(CliContext*));
  /// Every reply text flushed so far.
  const std::string& flushed_text() const;
  /// The text printed but not flushed.
  const std::string& pending_text() const;
  /// How many times cli_print_flush ran on this command.
  unsigned flush_count() const;

 private:
  void rebuild_params();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tallix::platform

#endif
