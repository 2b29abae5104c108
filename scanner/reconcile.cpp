#include "scanner/reconcile.h"

#include "common/callsign_service.h"
#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "scanner/reports.h"
#include "scanner/temporary_file.h"

namespace hl {

namespace {

bool is_control(char c) { return static_cast<unsigned char>(c) < 32; }
bool is_blank_or_control(char c) { return static_cast<unsigned char>(c) <= 32; }

std::size_t leading_controls(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && is_control(s[i])) ++i;
  return i;
}

// The first line of piece that begins with call followed by one blank.
std::size_t find_entry(std::string_view piece, std::string_view call) {
  std::string key = std::string(call) + " ";
  for (std::size_t at = 0; at < piece.size();) {
    if (piece.compare(at, key.size(), key) == 0) return at;
    std::size_t lf = piece.find('\n', at);
    if (lf == std::string_view::npos) break;
    at = lf + 1;
  }
  return std::string_view::npos;
}

std::string location_of(Run& run, std::string_view call) {
  return lookup_location(call, run.ctx.service, run.ctx.getenv("SAMAPI"));
}

}  // namespace

std::string temporary_lookup_name(std::string_view lookup_path) {
  auto [dir, name] = split_directory(lookup_path);
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string(lookup_path) + "TEM";
  return dir + name.substr(0, dot + 1) + "TEM";
}

FullChunk cut_full_chunk(std::string bytes, long long start) {
  bytes = to_upper(bytes);
  std::size_t from = leading_controls(bytes);
  if (from == bytes.size()) raise_error(kIllegalFunctionCall, "lookup chunk holds only control characters");
  std::size_t lf = bytes.rfind('\n');
  if (lf == std::string::npos || lf < from) raise_error(kBadRecordNumber, "lookup line longer than a chunk");
  return {bytes.substr(from, lf + 1 - from), start + static_cast<long long>(lf)};
}

std::string final_piece(std::string_view bytes) {
  std::size_t from = leading_controls(bytes);
  // Nothing after the leading control characters: the piece stays empty and
  // the new entries become its first lines.
  if (from == bytes.size()) return {};
  std::size_t to = bytes.size();
  while (to > from && is_blank_or_control(bytes[to - 1])) --to;
  return std::string(bytes.substr(from, to - from)) + "\r\n";
}

void update_pass(Run& run, std::string& piece) {
  for (StationRow& row : run.table) {
    if (row.call.find_first_of(":@") != std::string::npos) {
      row.call.clear();
      continue;
    }
    if (row.call.empty()) continue;
    std::string call = trim_right_blanks(row.call);
    std::size_t r = find_entry(piece, call);
    if (r == std::string::npos) continue;
    run.ctx.console.show_progress(pad_to(row.call, 11));

    std::size_t d = piece.find('.', r);
    if (d == std::string::npos) raise_error(kIllegalFunctionCall, "lookup entry " + call + " without an address");
    std::size_t c = piece.find('\r', r);
    // The entry's own line holds no address: leave it, the row stays pending.
    if (c == std::string::npos || c <= d) continue;
    std::size_t f = piece.find('\n', r);
    if (f == std::string::npos) continue;  // cannot happen: every piece ends with a line feed

    std::string stored = trim_right_blanks(std::string_view(piece).substr(d, std::min(row.address.size(), c - d)));
    if (stored == trim_right_blanks(row.address)) {
      row = {};
      continue;
    }

    ++run.entries_changed;
    // The service is asked with the padded call-sign column here, and with
    // the bare call sign for an appended entry.
    std::string tail = entry_tail(location_of(run, row.call), run.stamp());
    std::string field = call_field(call);
    // The old line without its CR LF.
    std::string old_line = piece.substr(r, f - r - 1);
    piece.replace(r, f + 1 - r, field + row.address + tail + kLineEnd);
    report_changed(run, old_line, field, row.address, tail);
    row = {};
  }
}

void append_pass(Run& run, std::string& piece) {
  for (StationRow& row : run.table) {
    if (row.call.empty() || piece.find(row.call) != std::string::npos) continue;
    ++run.entries_changed;
    std::string tail = entry_tail(location_of(run, trim_right_blanks(row.call)), run.stamp());
    std::string field = call_field(row.call);
    run.ctx.console.show_progress("Add " + field.substr(0, kCallColumnWidth));
    piece += field + row.address + tail + kLineEnd;
    report_appended(run, field, row.address, tail);
  }
}

void reconcile(Run& run) {
  if (run.table.empty()) return;
  FileSystem& fs = run.ctx.fs;
  report_compared(run);

  const std::string& lookup = run.settings.hlookup_path;
  std::string temporary = temporary_lookup_name(lookup);
  TemporaryFileGuard guard(fs, temporary);
  fs.write_text(temporary, "");

  if (!fs.exists(lookup)) fs.touch(lookup);
  const long long length = fs.size(lookup);
  long long position = 0;  // file position of the line feed that ended the last chunk

  if (length > static_cast<long long>(kChunkSize)) {
    while (length - position >= static_cast<long long>(kChunkSize)) {
      long long start = position == 0 ? 1 : position;
      FullChunk chunk = cut_full_chunk(fs.read_at(lookup, start - 1, kChunkSize), start);
      position = chunk.next;
      update_pass(run, chunk.text);
      fs.append_text(temporary, chunk.text);
    }
  }

  // The final read has its own trap: error 5 goes on to the error trap, any
  // other failure is tried again a few times first.
  std::string piece;
  long long offset = position == 0 ? 0 : position - 1;
  for (int attempt = 1;; ++attempt) {
    try {
      piece = final_piece(fs.read_at(lookup, offset, static_cast<std::size_t>(length - offset)));
      break;
    } catch (const NumberedError& e) {
      if (e.number() == kIllegalFunctionCall || attempt >= kFinalReadAttempts) throw;
    }
  }

  update_pass(run, piece);
  append_pass(run, piece);

  // The new file must be complete on the disk before it takes the old one's
  // place, and the rename does that in one step: at every moment the station
  // has either the old lookup file or the whole new one.
  auto out = fs.open_writer(temporary, WriteMode::append);
  out->write(piece);
  out->sync();
  out->close();
  out.reset();

  long long old_size = fs.size(lookup);
  long long new_size = fs.size(temporary);
  if (new_size + kShrinkTolerance > old_size) {
    fs.rename(temporary, lookup);
  } else {
    fs.remove(temporary);
  }
  guard.release();
}

}  // namespace hl
