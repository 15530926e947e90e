/*
 * Builds the JSON object that reports how a command ended, from a common head of command, ok and
 * result. Commands that know their ports add them as a list; other clears and sets are run with
 * their output collected, so that standard output carries one JSON object instead of plain text.
 */
#include "json_output.h"

#include <map>
#include <string>

#include "command_report.h"
#include "counter_fetch.h"
#include "iflist.h"
#include "local_clear.h"
#include "output.h"
#include "record_json.h"
#include "summary_views.h"
#include "tallix/records.h"

namespace tallix::shell {

nlohmann::ordered_json result_head(const ParsedCommand& c, bool ok, uint32_t result) {
  nlohmann::ordered_json j;
  j["command"] = command_words(c);
  j["ok"] = ok;
  j["result"] = result;
  return j;
}

Outcome put_port_changes(Session& s, const ParsedCommand& c, bool json, const std::string& text,
                         nlohmann::ordered_json ports) {
  if (!json) {
    put(text);
    return Outcome::kHandled;
  }
  nlohmann::ordered_json j = result_head(c, true, 0);
  j["interfaces"] = std::move(ports);
  put(j.dump(s.json_indent) + "\n");
  return Outcome::kHandled;
}

// A clear or set with JSON: its result as one object, what it printed kept
// in "output".
Outcome run_json_result(Session& s, const ParsedCommand& c, Outcome (*run)(Session&, const ParsedCommand&)) {
  Outcome o;
  std::string text, errors;
  // Asks the session to keep the failure for the object; the old text and code are emptied first
  // so that an earlier command's failure is not reported.
  s.keep_failure = true;
  s.failure.clear();
  s.failure_code = 0;
  {
    // The block ends the collecting before the object is printed; otherwise the object itself
    // would be collected.
    CollectedOutput collected;
    o = run(s, c);
    text = collected.take();
    errors = collected.take_errors();
  }
  s.keep_failure = false;
  nlohmann::ordered_json j =
      result_head(c, o == Outcome::kHandled, o == Outcome::kHandled ? 0u : s.failure_code);
  if (o == Outcome::kFailed) j["error"] = s.failure;
  if (o == Outcome::kInterrupted) j["error"] = "interrupted";
  j["output"] = text;
  put(j.dump(s.json_indent) + "\n");
  put_error(errors);
  return o;
}

}  // namespace tallix::shell
