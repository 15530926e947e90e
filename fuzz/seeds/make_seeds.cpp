// Writes the seed corpora of the fuzz targets from valid messages:
//   fuzz_seeds <dir>   creates <dir>/<target>/<seed> for every target.
// The committed corpora under fuzz/corpus/ were made with it.
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "wire/be.h"
#include "wire/messages.h"

namespace w = tallix::wire;
using Bytes = std::vector<uint8_t>;

namespace {

// Set by main before the first seed is written; put() builds its paths from it.
std::string g_root;

void put(const std::string& target, const std::string& name, const Bytes& b) {
  std::string dir = g_root + "/" + target;
  // The results of both mkdir calls are ignored because the directories usually exist already; a
  // directory that couldn't be made shows up as a failed fopen below. One level is created per
  // call, so the parent of g_root must exist.
  mkdir(g_root.c_str(), 0755);
  mkdir(dir.c_str(), 0755);
  std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  // An empty seed passes this check, since writing 0 bytes returns 0. A failed open or short write
  // ends the whole run with status 1, leaving the seeds written so far in place.
  if (f == nullptr || std::fwrite(b.data(), 1, b.size(), f) != b.size()) {
    std::perror(path.c_str());
    std::exit(1);
  }
  std::fclose(f);
}

Bytes record(uint32_t key_type, uint32_t key_id, uint32_t result, uint64_t seed) {
  Bytes r(w::rec::kLen, 0);
  w::store_u32(&r[w::rec::kKeyTypeOff], key_type);
  w::store_u32(&r[w::rec::kKeyIdOff], key_id);
  w::store_u32(&r[w::rec::kResultOff], result);
  // Gives the slots of a record distinct values, so a slot read from the wrong offset shows: seed
  // 2 yields 200, 201, 202 and so on.
  for (size_t n = 0; n < w::rec::kCounterSlots; ++n) w::store_u64(&r[w::rec::counter_off(n)], seed * 100 + n);
  w::store_u32(&r[w::rec::kLastClearedSecOff], 3600);
  w::store_u64(&r[w::rec::kValidBitsOff], 0xFF);
  return r;
}

// A counter reply: header and records; `count` as given.
Bytes counter_reply(uint32_t result, uint32_t walk_status, uint32_t next_key, uint32_t count,
                    const std::vector<Bytes>& records) {
  Bytes b(w::reply::kHeaderLen, 0);
  w::store_u32(&b[w::reply::kResultOff], result);
  w::store_u32(&b[w::reply::kWalkStatusOff], walk_status);
  w::store_u32(&b[w::reply::kNextKeyIdOff], next_key);
  // The count isn't checked against `records`, which lets a seed claim more records than it
  // carries.
  w::store_u32(&b[w::reply::kCountOff], count);
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

Bytes with_ctl(uint8_t ctl, const Bytes& b) {
  // The targets take this byte off the front before they treat the rest as a reply or payload.
  Bytes out{ctl};
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

void counter_reply_seeds() {
  const Bytes one = counter_reply(0, 0, 0, 1, {record(2, 0x1A000001, 0, 1)});
  const Bytes two = counter_reply(0, 0, 0, 2, {record(2, 0x1A000001, 0, 1), record(2, 0x1A000002, 0, 2)});
  put("counter_reply", "one_record", with_ctl(0, one));
  put("counter_reply", "two_records", with_ctl(0, two));
  put("counter_reply", "two_records_vlan_three_eintr", with_ctl(0x23, two));
  put("counter_reply", "count_zero", with_ctl(0, counter_reply(0, 0, 0, 0, {})));
  put("counter_reply", "service_error_with_record",
      with_ctl(0, counter_reply(0x418D0005, 0, 0, 1, {record(2, 7, 9, 3)})));
  // Claims 3 records and holds one, so a reader that trusts the count would run past the payload.
  put("counter_reply", "count_beyond_records", with_ctl(0, counter_reply(0, 0, 0, 3, {record(2, 7, 0, 3)})));
  put("counter_reply", "interrupted_four_times", with_ctl(4, one));
}

void fixed_reply_seeds() {
  Bytes clear(w::kClearReplyLen, 0);
  // The target compares the parsed result with the word at offset 4; a nonzero value tells it
  // apart from the zero bytes around it.
  w::store_u32(&clear[4], 7);
  // The 0xAA filler surrounds a zero result, so a parse that reads the wrong word returns
  // 0xAAAAAAAA instead of 0.
  Bytes rate(w::kSetRateReplyLen, 0xAA);
  w::store_u32(&rate[w::kSetRateResultOff], 0);
  put("fixed_reply", "clear", with_ctl(0x00, clear));
  // The fixed-reply target picks its receiver with (ctl >> 4) % 3: 0x00 is clear, 0x10 clear-all
  // and 0x20 set-rate. The low four bits stay 0, so no transport fault is armed.
  put("fixed_reply", "clear_all", with_ctl(0x10, clear));
  put("fixed_reply", "set_rate", with_ctl(0x20, rate));
  // Twelve of the 16 bytes: the reply stops just before the result word at offset 12 and has to be
  // refused.
  put("fixed_reply", "set_rate_short", with_ctl(0x20, Bytes(rate.begin(), rate.begin() + 12)));
}

void parse_intf_stats_seeds() {
  // No control byte here: the target hands its whole input to the receiver as the reply, so a
  // leading byte would shift the header.
  put("parse_intf_stats", "one_record", counter_reply(0, 0, 0, 1, {record(2, 0x1A000001, 0, 1)}));
  put("parse_intf_stats", "count_zero", counter_reply(0, 0, 0, 0, {}));
  put("parse_intf_stats", "short_header", Bytes(40, 0));
}

// A reply as one slice of a sliced script: two-byte length, then the bytes.
void add_slice(Bytes* script, const Bytes& reply) {
  // High byte first, as Script::next reads it. Only 16 bits are stored, so a reply must stay below
  // 65536 bytes or the slices after it would be read from the wrong place.
  script->push_back(static_cast<uint8_t>(reply.size() >> 8));
  script->push_back(static_cast<uint8_t>(reply.size()));
  script->insert(script->end(), reply.begin(), reply.end());
}

// The id doubles as the counter seed, so VLAN 10 counts from 1000 and VLAN 11 from 1100, and
// mixed-up records are visible.
Bytes vlan_record(uint32_t id) { return record(TALLIX_KEY_VLAN, id, 0, id); }

// ctl, then the ranges: count, and per range kind (span), first (u16).
Bytes vlan_command_head(uint8_t ctl, const std::vector<std::pair<uint8_t, uint16_t>>& ranges) {
  // The range count is a single byte, so at most 255 ranges fit. With ctl 0 and the range {1, 10}
  // the head is 00 01 01 00 0A.
  Bytes b{ctl, static_cast<uint8_t>(ranges.size())};
  for (auto [kind, first] : ranges) {
    b.push_back(kind);
    b.push_back(static_cast<uint8_t>(first >> 8));
    b.push_back(static_cast<uint8_t>(first));
  }
  return b;
}

void vlan_seeds() {
  // VLANs 10-12 (span 1: first .. first + 2), answered in full.
  Bytes bulk = vlan_command_head(0, {{1, 10}});
  add_slice(&bulk, counter_reply(0, 0, 0, 3, {vlan_record(10), vlan_record(11), vlan_record(12)}));
  put("vlan_bulk", "three_vlans", bulk);
  Bytes unknown = vlan_command_head(0, {{1, 10}});
  // The reply as a whole succeeds and only the middle record carries an error, which exercises the
  // per-record result apart from the reply's own.
  add_slice(&unknown,
            counter_reply(0, 0, 0, 3,
                          {vlan_record(10), record(TALLIX_KEY_VLAN, 11, 0x418D0005, 0), vlan_record(12)}));
  put("vlan_bulk", "one_unknown", unknown);
  Bytes short_reply = vlan_command_head(0, {{1, 10}, {0, 20}});
  // Answers 10 and 11 but not 12, although the count agrees with the records: the reply is well
  // formed and still incomplete.
  add_slice(&short_reply, counter_reply(0, 0, 0, 2, {vlan_record(10), vlan_record(11)}));
  put("vlan_bulk", "short_reply", short_reply);
  Bytes failed = vlan_command_head(0, {{1, 10}});
  add_slice(&failed, counter_reply(0x418D0007, 0, 0, 0, {}));
  put("vlan_bulk", "request_failed", failed);

  // A walk over VLANs 5 and 9, ending by result, and one ending by status.
  Bytes walk{0};
  // The next key, 9, names the VLAN that the following slice answers for.
  add_slice(&walk, counter_reply(0, 0, 9, 1, {vlan_record(5)}));
  add_slice(&walk, counter_reply(0, 0, 0, 1, {vlan_record(9)}));
  add_slice(&walk, counter_reply(TALLIX_E_NO_MORE, 0, 0, 0, {}));
  put("vlan_walk", "two_vlans_then_end", walk);
  Bytes last{0};
  add_slice(&last, counter_reply(0, 0, 9, 1, {vlan_record(5)}));
  // The end marker arrives together with the last record, so this walk needs two replies where the
  // one above needs three, and VLAN 9 must still be handled.
  add_slice(&last, counter_reply(0, TALLIX_E_NO_MORE, 0, 1, {vlan_record(9)}));
  put("vlan_walk", "walk_status_last", last);
  Bytes error{0};
  add_slice(&error, counter_reply(0x418D0007, 0, 0, 0, {}));
  put("vlan_walk", "service_error", error);

  // Clear: listed VLANs 10-12 accepted, clear-all refused.
  Bytes ok(12, 0);
  Bytes refused(12, 0);
  w::store_u32(&refused[8], 0x418D0007);
  // Bit 0x20 makes the clear target pass the ranges to the command. It lies outside the 0x1F mask
  // given to arm_faults, so it arms no fault.
  Bytes listed = vlan_command_head(0x20, {{1, 10}});
  add_slice(&listed, ok);
  put("vlan_clear", "listed", listed);
  // Without bit 0x20 the command gets no list, but the target still reads a range head from the
  // input, so the zero count has to be there.
  Bytes all = vlan_command_head(0, {});
  add_slice(&all, refused);
  put("vlan_clear", "all_refused", all);
  Bytes many = vlan_command_head(0x20, {{100, 1}, {100, 300}});
  // Two replies are scripted so that a second request is answered too instead of running into a
  // receive timeout.
  add_slice(&many, ok);
  add_slice(&many, ok);
  put("vlan_clear", "two_batches", many);
}

// Operations of the TLV target: 0x00 starts a message, 0x10 keeps it, 0x20
// and up append a block (id, aux_a, kind, aux_b, type index, count,
// template length, template types).
void tlv_seeds() {
  // Must write the fields in the order the TLV target reads them, or every later operation is
  // decoded from the wrong byte. The fixed values are id 5, aux_a 1, aux_b 3 and type index 2.
  auto block = [](Bytes* b, uint8_t op, uint8_t kind, uint16_t count, std::vector<uint8_t> types) {
    b->push_back(op);
    for (uint8_t v : {0, 0, 0, 5, 1}) b->push_back(v);
    b->push_back(kind);
    b->push_back(3);
    for (uint8_t v : {0, 0, 0, 2}) b->push_back(v);
    b->push_back(static_cast<uint8_t>(count >> 8));
    b->push_back(static_cast<uint8_t>(count));
    // Stored as length minus one because the target computes byte % 8 + 1: four types are stored
    // as 3 and read back as 4. `types` must therefore hold 1 to 8 entries.
    b->push_back(static_cast<uint8_t>(types.size() - 1));
    b->insert(b->end(), types.begin(), types.end());
  };
  Bytes two;
  block(&two, 0x20, 0, 4, {0, 1, 2, 3});
  // A block whose list has no entries, following one with four.
  block(&two, 0x20, 2, 0, {0});
  put("tlv_builder", "two_blocks", two);
  Bytes skipped;
  // The target reduces types modulo 12, so 8, 9 and 10 arrive unchanged, and they are types the
  // builder skips.
  block(&skipped, 0x20, 1, 3, {8, 9, 10});
  put("tlv_builder", "types_skipped", skipped);
  Bytes full;
  // A count of 2000 survives the target's modulo 2048. Sixteen such blocks ask for 32000 entries,
  // to press against the message limit of 0x7FFFF bytes.
  for (int i = 0; i < 16; ++i) block(&full, 0x20, 1, 2000, {1, 2, 3, 4, 5, 6, 7});
  put("tlv_builder", "until_full", full);
  Bytes restart;
  block(&restart, 0x20, 0, 2, {1});
  // The kept message must still hold the block just added; the 0x00 after it then has to bring the
  // message back to 8 bytes and no blocks.
  restart.push_back(0x10);
  restart.push_back(0x00);
  // A low nibble of F makes the target claim a count near 0xFFFFFFF0 while holding one entry, so
  // the block must be refused before the entries are read.
  block(&restart, 0x2F, 0, 2, {1});
  block(&restart, 0x20, 4, 2, {1});
  put("tlv_builder", "restart_huge_badkind", restart);
}

// Diagnostics replies: status, text length, text. The control byte's top
// three bits pick the command.
void diag_seeds() {
  auto reply = [](uint8_t ctl, uint32_t status, const std::string& text, uint32_t claimed) {
    Bytes b{ctl};
    Bytes head(8, 0);
    w::store_u32(&head[0], status);
    // The claimed length is passed separately from the text so that the two can disagree: the last
    // seed claims 1000 bytes and carries 3.
    w::store_u32(&head[4], claimed);
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), text.begin(), text.end());
    return b;
  };
  put("diag_reply", "memstats", reply(0x00, 0, "memory: 12 blocks\n", 18));
  put("diag_reply", "fsmlog", reply(0x20, 0, "fsm: idle -> run\n", 17));
  put("diag_reply", "history", reply(0x80, 0, "event 1\nevent 2\n", 16));
  put("diag_reply", "refused", reply(0xA0, 0x418D0007, "", 0));
  put("diag_reply", "text_longer_than_reply", reply(0x40, 0, "abc", 1000));
}

// A counter request: header, then one key per id.
Bytes counter_request(uint32_t req_type, uint32_t key_type, const std::vector<uint32_t>& ids) {
  // The offset of the entry after the last one is also the total length, so the buffer fits the
  // header and keys exactly.
  Bytes b(w::req::entry_off(ids.size()), 0);
  w::put_stats_request_header(b.data(), req_type, 0, static_cast<uint32_t>(ids.size()));
  for (size_t k = 0; k < ids.size(); ++k) w::put_key(&b[w::req::entry_off(k)], key_type, ids[k]);
  return b;
}

// Frames of the socket transport: 36-byte header, then the payload.
Bytes frame(uint16_t kind, uint32_t opcode, uint32_t token, const Bytes& payload) {
  // Bytes 6-7 are the flags and stay 0 here; callers that need a flag patch the finished frame.
  Bytes b(36, 0);
  w::store_u32(&b[0], 0x54584631u);
  b[4] = static_cast<uint8_t>(kind >> 8);
  b[5] = static_cast<uint8_t>(kind);
  w::store_u32(&b[12], 7);
  w::store_u32(&b[16], w::kServiceNode);
  w::store_u32(&b[20], w::kServiceId);
  w::store_u32(&b[24], opcode);
  w::store_u32(&b[28], token);
  // The decoder accepts a frame only if this equals the bytes after the header, so it is taken
  // from the payload itself.
  w::store_u32(&b[32], static_cast<uint32_t>(payload.size()));
  b.insert(b.end(), payload.begin(), payload.end());
  return b;
}

void transport_and_sim_seeds() {
  const Bytes get_intf = counter_request(TALLIX_REQ_GET, TALLIX_KEY_INTF, {0x1A010001, 0x1A010002});
  const Bytes get_vlan = counter_request(TALLIX_REQ_GET, TALLIX_KEY_VLAN, {1, 10, 4000});
  // A get-next from key 0, below the lowest VLAN id, asks for the start of the table.
  const Bytes next_vlan = counter_request(TALLIX_REQ_GET_NEXT, TALLIX_KEY_VLAN, {0});
  put("frame_decode", "request", frame(1, TALLIX_OPC_GET_INTF_COUNTERS, 5, get_intf));
  put("frame_decode", "reply",
      frame(2, TALLIX_OPC_GET_VLAN_COUNTERS, 5, counter_reply(0, 0, 0, 1, {vlan_record(10)})));
  Bytes err(4, 0);
  w::store_u32(&err[0], 110);
  put("frame_decode", "error", frame(3, TALLIX_OPC_GET_VLAN_COUNTERS, 9, err));
  put("frame_decode", "empty_payload", frame(1, TALLIX_OPC_CLEAR_ALL_INTF_COUNTERS, 1, {}));

  // The sim target indexes its opcode table with this byte modulo 8, so picks 0 to 7 reach the
  // eight opcodes in table order, from 0x7803 to 0x7A02.
  auto with_op = [](uint8_t pick, const Bytes& payload) { return with_ctl(pick, payload); };
  put("sim_request", "get_vlan", with_op(0, get_vlan));
  put("sim_request", "get_next_vlan", with_op(0, next_vlan));
  put("sim_request", "get_intf", with_op(1, get_intf));
  put("sim_request", "clear_intf",
      with_op(2, counter_request(TALLIX_REQ_CLEAR, TALLIX_KEY_INTF, {0x1A010003})));
  // The header counts one key, and the 32 bytes after the 13-byte header stay zero, so that key
  // names no interface.
  Bytes clear_all(45, 0);
  w::put_stats_request_header(clear_all.data(), TALLIX_REQ_CLEAR, 0, 1);
  put("sim_request", "clear_all", with_op(3, clear_all));
  Bytes rate(w::rate_req::entry_off(1), 0);
  w::put_set_rate_header(rate.data(), 500, 1);
  w::put_key(&rate[w::rate_req::entry_off(0)], TALLIX_KEY_INTF, 0x1A010001);
  put("sim_request", "set_rate", with_op(4, rate));
  // Entries are 32 bytes apart from offset 12, with the id 4 bytes in: 10 lands at 16 and 11 at
  // 48. The last 32 of the 108 bytes stay zero.
  Bytes vclear(44 + 32 * 2, 0);
  w::store_u32(&vclear[0], 1);
  w::store_u32(&vclear[4], 3);
  w::store_u32(&vclear[8], 2);
  w::store_u32(&vclear[12 + 4], 10);
  w::store_u32(&vclear[12 + 32 + 4], 11);
  put("sim_request", "vlan_clear", with_op(5, vclear));
  Bytes dump;
  const char routine[] = "dunvel_dump_memstats";
  // The dump payload is two length-prefixed fields, the arguments and then the routine name: 4 +
  // 16 + 4 + 20 = 44 bytes.
  Bytes args(16, 0);
  w::store_u32(&args[8], 5);
  Bytes len(4);
  w::store_u32(len.data(), static_cast<uint32_t>(args.size()));
  dump.insert(dump.end(), len.begin(), len.end());
  dump.insert(dump.end(), args.begin(), args.end());
  // Minus one drops the terminating NUL, so the length counts just the characters that are sent.
  w::store_u32(len.data(), sizeof routine - 1);
  dump.insert(dump.end(), len.begin(), len.end());
  dump.insert(dump.end(), routine, routine + sizeof routine - 1);
  put("sim_request", "dump", with_op(6, dump));
  Bytes hist(12, 0);
  w::store_u32(&hist[0], 541);
  w::store_u32(&hist[4], 2);
  put("sim_request", "history", with_op(7, hist));
  // Clock advances: ordinary, at the bound, and amounts that would wrap.
  const struct {
    const char* name;
    uint64_t ns;
  } advances[] = {{"advance_second", 1'000'000'000ull},
                  {"advance_at_bound", (uint64_t{1} << 56) - 1},
                  {"advance_2_63", uint64_t{1} << 63},
                  {"advance_max", UINT64_MAX}};
  for (const auto& a : advances) {
    Bytes adv(13, 0);
    // 0xF0 sends the target down its control branch, which runs only if the next word is the
    // clock-advance action. The payload is that word and a 64-bit amount in nanoseconds.
    adv[0] = 0xF0;
    w::store_u32(&adv[1], 1);
    w::store_u64(&adv[5], a.ns);
    put("sim_request", a.name, adv);
  }
  // A reply in two frames: the first continues (flag 1) into the second.
  Bytes part = frame(2, TALLIX_OPC_GET_INTF_COUNTERS, 6, Bytes(600, 0x5A));
  w::store_u16(&part[6], 1);
  put("frame_decode", "reply_continued", part);
  // A notice of a reply in the shared region (flag 2): its payload is the
  // reply's length; one naming more than any region holds; an offer.
  Bytes length(4, 0);
  w::store_u32(&length[0], 601);
  Bytes notice = frame(2, TALLIX_OPC_GET_INTF_COUNTERS, 7, length);
  w::store_u16(&notice[6], 2);
  put("frame_decode", "notice", notice);
  // Overwrites the payload word right after the 36-byte header. The frame's size and header stay
  // valid, so only the announced length is out of range.
  w::store_u32(&notice[36], 0xFFFFFFFFu);
  put("frame_decode", "notice_past_region", notice);
  Bytes offer = frame(1, 1, 8, {});
  w::store_u32(&offer[20], 0xFFFFFFFFu);
  put("frame_decode", "region_offer", offer);
}

// Text inputs of the exporter: odd first byte, an Accept header; even, a
// VLAN list.
// The daemon's port directory: status, length, then entries of if_index,
// type, speed, name length and name.
void port_directory_seeds() {
  auto entry = [](Bytes* b, uint32_t if_index, uint8_t type, uint64_t speed, const std::string& name) {
    // Fourteen fixed bytes, then the name without a terminator. The target re-encodes what it
    // decoded and compares bytes, so this layout must match the encoder's. The name length is one
    // byte, which limits names to 255 characters.
    Bytes e(14, 0);
    w::store_u32(&e[0], if_index);
    e[4] = type;
    w::store_u64(&e[5], speed);
    e[13] = static_cast<uint8_t>(name.size());
    b->insert(b->end(), e.begin(), e.end());
    b->insert(b->end(), name.begin(), name.end());
  };
  auto reply = [](uint32_t status, const Bytes& entries) {
    Bytes b(8, 0);
    w::store_u32(&b[0], status);
    // Counts the entry bytes, not the entries: the two ports below take 14 + 11 and 14 + 13, so
    // this word is 52.
    w::store_u32(&b[4], static_cast<uint32_t>(entries.size()));
    b.insert(b.end(), entries.begin(), entries.end());
    return b;
  };
  Bytes two;
  entry(&two, 0x1A010001, 0x1A, 10'000'000'000ull, "Ethernet1/1");
  entry(&two, 0x22000007, 0x22, 50'000'000'000ull, "port-channel7");
  put("port_directory", "two_ports", reply(0, two));
  put("port_directory", "empty", reply(0, {}));
  put("port_directory", "refused", reply(22, {}));
}

void exporter_seeds() {
  // Bit 1 of the first byte selects a request; otherwise bit 0 selects an Accept header, and with
  // both clear the text is a VLAN list.
  auto text = [](uint8_t pick, const std::string& t) {
    Bytes b{pick};
    b.insert(b.end(), t.begin(), t.end());
    return b;
  };
  put("exporter_input", "accept_openmetrics",
      text(1, "application/openmetrics-text;version=1.0.0;q=0.9,text/plain;version=0.0.4;q=0.5,*/*;q=0.1"));
  put("exporter_input", "accept_text", text(1, "text/plain;version=0.0.4"));
  put("exporter_input", "accept_any", text(1, "*/*"));
  put("exporter_input", "vlan_list", text(0, "1,10-20,100-199,4000-4094"));
  // Holds three separate faults: a reversed range, an id below 1 and an id above 4094.
  put("exporter_input", "vlan_list_bad", text(0, "10-5,0,4095"));
  // Requests as the exporter's reception reads them, against a budget of
  // 64 + 64 * (first byte >> 2) bytes.
  put("exporter_input", "request_get", text(2 | (3 << 2), "GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n"));
  // The header ends, but the body has 3 of its 5 declared bytes.
  put("exporter_input", "request_body",
      text(2 | (3 << 2), "POST /metrics HTTP/1.1\r\nHost: x\r\ncontent-length:  5\r\n\r\nabc"));
  put("exporter_input", "request_chunked",
      text(2 | (3 << 2), "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab"));
  // First byte 2 means the smallest budget, 64 bytes. These 44 bytes have no blank line, so the
  // request must not be reported as ready.
  put("exporter_input", "request_partial", text(2, "GET /metrics HTTP/1.1\r\nRange: bytes=0-,0-,0-"));
}

// Command lines of the operator shell.
void shell_seeds() {
  // Pairs of seed name and command line. The ports named here exist in the shell target's table,
  // which has Ethernet slots 1-2 with ports 1-48 and port-channels 1-4.
  const char* const lines[][2] = {
      {"show_intf", "show interface ethernet1/5 counters"},
      {"show_intf_json", "sh int po3 co | json"},
      {"show_intf_all_watch", "show interface counters watch 2"},
      {"clear_intf", "clear counters interface ethernet 1/05"},
      {"clear_all", "clear counters interface all"},
      {"port_rate", "set port-rate interface ethernet1/5 rate 500"},
      {"show_vlan", "show vlan counters brief 1,10-20,4000-4094"},
      {"clear_vlan", "clear vlan counters 10-11,20"},
      {"diag", "show stats-service debug id 42"},
      {"history", "show stats-service event-history sysevents"},
      {"help", "help show vlan"},
  };
  // The target takes its whole input as the line, so neither a control byte nor the terminating
  // NUL is written.
  for (const auto& l : lines) put("shell_parser", l[0], Bytes(l[1], l[1] + std::strlen(l[1])));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus-dir>\n", argv[0]);
    return 2;
  }
  // Must precede the calls below. They don't depend on one another, so their order is free.
  g_root = argv[1];
  counter_reply_seeds();
  fixed_reply_seeds();
  parse_intf_stats_seeds();
  vlan_seeds();
  tlv_seeds();
  diag_seeds();
  transport_and_sim_seeds();
  port_directory_seeds();
  exporter_seeds();
  shell_seeds();
  return 0;
}
