// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/white_pages_file.h"

#include <ostream>
#include <unordered_set>

#include "common/held_signals.h"
#include "common/pending_message.h"
#include "common/program_shell.h"
#include "common/station_lock.h"
#include "common/text.h"
#include "scanner/run.h"

namespace hl {

namespace {

bool is_white_pages_all_word(std::string_view word) { return equals_ignoring_case(word, kWhitePagesAllWord); }

// The words of the tail other than --wp-all, joined by blanks.
std::string other_words(std::string_view tail) {
  // With "--wp-all R S" this gives "R S"; an empty result means that --wp-all stood alone, given
  // once or repeated.
  std::string rest;
  for (std::string_view word : words_of_tail(tail)) {
    if (is_white_pages_all_word(word)) continue;
    if (!rest.empty()) rest += ' ';
    rest += word;
  }
  return rest;
}

// Every entry of the lookup file, the first of each call sign (the one the
// reconciliation finds), and the station's own among them.
struct LookupEntries {
  std::vector<WhitePagesEntry> entries;
  std::optional<WhitePagesEntry> own;
};

// Reads the whole file in one pass and keeps file order, which is also the order of the lines in
// the messages. The caller takes the station lock first.
LookupEntries read_lookup_entries(FileSystem& fs, const std::string& lookup_path, std::string_view sign) {
  LookupEntries out;
  std::unordered_set<std::string> seen;
  auto lines = fs.open_lines(lookup_path);
  std::string line;
  while (lines->next_line(line)) {
    std::optional<WhitePagesEntry> e = entry_of_line(line);
    // Lines without a call sign and address are passed over before the set is touched. The
    // upper-cased key makes "n0abc" and "N0ABC" one call sign, so the later line is dropped.
    if (!e || !seen.insert(to_upper(e->call)).second) continue;
    // Copied, not moved, because the same entry goes into the list on the next line. With an empty
    // sign own stays empty, since entry_of_line gives no entry without a call sign.
    if (!out.own && equals_ignoring_case(e->call, sign)) out.own = *e;
    out.entries.push_back(std::move(*e));
  }
  return out;
}

int white_pages_all(TovrinContext& ctx) {
  FileSystem& fs = ctx.fs;
  RunSettings settings = read_settings(*fs.open_lines(kSettingsFile));
  if (settings.white_pages_to.empty()) {
    ctx.err << tovrin_text().name << ": " << kWhitePagesFile << " not written: " << kSettingsFile
            << " has no ;TOVRIN_WP=<to> line (such as ;TOVRIN_WP=WP @ N0NBR)\n"
            << std::flush;
    return kWrongUseStatus;
  }
  // The lock needs the lookup path, so it comes after the settings; it comes before the lookup
  // file is read and stays ahead of the append below. A context may carry no lock.
  if (ctx.station_lock) ctx.station_lock->take(settings.hlookup_path);
  LookupEntries lookup = read_lookup_entries(fs, settings.hlookup_path, settings.qx_sign);
  WhitePagesOutcome outcome = white_pages_update(settings, lookup.entries, lookup.own, ctx.clock.utc_now());
  if (!outcome.bytes.empty()) {
    // A signal that asks the program to end waits until the messages are in.
    HeldSignals held;
    append_whole(fs, kWhitePagesFile, outcome.bytes);
  }
  // When not_written is set this list is empty, as white_pages_update returns before any entry is
  // looked at.
  for (const std::string& text : outcome.left_out)
    ctx.err << tovrin_text().name << ": " << kWhitePagesFile << ": " << text << "\n";
  ctx.err << std::flush;
  if (!outcome.not_written.empty()) {
    ctx.err << tovrin_text().name << ": " << kWhitePagesFile << " not written: " << outcome.not_written << "\n"
            << std::flush;
    return kWrongUseStatus;
  }
  // Reached with an empty lookup file or when each entry was left out; both count as success,
  // status 0.
  if (outcome.messages == 0) {
    ctx.out << tovrin_text().name << ": " << kWhitePagesFile << ": no entry to send, nothing written\n" << std::flush;
  } else {
    ctx.out << tovrin_text().name << ": " << kWhitePagesFile << ": " << outcome.messages
            << (outcome.messages == 1 ? " message" : " messages") << " with " << outcome.entries
            << (outcome.entries == 1 ? " entry" : " entries") << " to " << settings.white_pages_to << " added\n"
            << std::flush;
  }
  return 0;
}

}  // namespace

std::optional<WhitePagesEntry> entry_in_lookup_file(FileSystem& fs, const std::string& lookup_path,
                                                    std::string_view sign) {
  if (sign.empty() || !fs.exists(lookup_path)) return std::nullopt;
  auto lines = fs.open_lines(lookup_path);
  std::string line;
  while (lines->next_line(line)) {
    // Most lines are passed over without taking them apart.
    if (line.size() <= sign.size() || !equals_ignoring_case(std::string_view(line).substr(0, sign.size()), sign))
      continue;
    // The comparison above matches only the start of the line: with sign N0AB, a line of N0ABC
    // passes it too. The call sign taken from the line decides, and the search goes on when it
    // differs.
    std::optional<WhitePagesEntry> e = entry_of_line(line);
    if (e && equals_ignoring_case(e->call, sign)) return e;
  }
  return std::nullopt;
}

// The checks run from the cheapest need to the last, and each failure returns with bytes empty and
// both counts 0, so a caller can test bytes alone before appending.
WhitePagesOutcome white_pages_update(const RunSettings& settings, const std::vector<WhitePagesEntry>& entries,
                                     const std::optional<WhitePagesEntry>& own, const DateTime& utc) {
  WhitePagesOutcome outcome;
  // Comes first so that a run with nothing to send gives no complaint about QX_SIGN or the
  // station's entry.
  if (entries.empty()) return outcome;
  const std::string& sign = settings.qx_sign;
  if (sign.empty()) {
    outcome.not_written =
        std::string(kSettingsFile) + " gives no QX_SIGN, whose entry the messages' routing line needs";
    return outcome;
  }
  if (!own) {
    outcome.not_written =
        "the H-lookup file holds no entry of " + sign + " (QX_SIGN), whose address the messages' routing line needs";
    return outcome;
  }
  WhitePagesSender sender{settings.white_pages_to, sign, *own, utc};
  // white_pages_messages would put an empty line where the routing line belongs, so the length is
  // settled here. The fixed part takes 17 characters, which leaves 111 of the 128 for call sign
  // and address together.
  if (!station_routing_line(sender)) {
    outcome.not_written =
        "the entry of " + sign + " makes a routing line over " + std::to_string(kWhitePagesLineLimit) + " characters";
    return outcome;
  }
  WhitePagesMessages messages = white_pages_messages(sender, entries);
  outcome.bytes = std::move(messages.bytes);
  outcome.left_out = std::move(messages.left_out);
  outcome.messages = messages.messages;
  outcome.entries = messages.entries;
  return outcome;
}

bool asks_white_pages_all(std::string_view command_tail) {
  for (std::string_view word : words_of_tail(command_tail))
    if (is_white_pages_all_word(word)) return true;
  return false;
}

// Other words are settled before the trap is entered, so a wrong command line neither reads
// PARMS.QX nor takes the lock.
int run_white_pages_all(TovrinContext& ctx) {
  std::string rest = other_words(ctx.command_tail);
  if (!rest.empty()) {
    // Help and version still answer; anything else is no company for --wp-all.
    if (auto status = answer_arguments(tovrin_text(), rest, ctx.out, ctx.err)) return *status;
    ctx.err << tovrin_text().name << ": " << kWhitePagesAllWord << " takes no other option: " << rest << "\n"
            << tovrin_text().usage << std::flush;
    return kWrongUseStatus;
  }
  return run_with_error_trap(
      [&] { return white_pages_all(ctx); },
      // Nothing was drawn: the failure goes to standard error only, and no
      // ERROR.LOG record is made for a command that changes nothing else.
      [&](const Failure& failure) {
        ctx.err << error_line(tovrin_text().name, failure.failed_path, failure.file_name, failure.number) << std::flush;
        return failure_status(failure.number);
      });
}

}  // namespace hl
