// SPDX-License-Identifier: GPL-3.0-or-later
#include "scanner/reconcile.h"

#include <algorithm>
#include <optional>
#include <set>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "scanner/pending_index.h"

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

}  // namespace

std::string temporary_lookup_name(std::string_view lookup_path) {
  auto [dir, name] = split_directory(lookup_path);
  std::size_t dot = name.find('.');
  if (dot == std::string::npos) return std::string(lookup_path) + "TEM";
  return dir + name.substr(0, dot + 1) + "TEM";
}

FullChunk cut_full_chunk(std::string_view bytes, long long start) {
  // Upper-casing changes no control character, so the cut is found first
  // and only what is kept is copied.
  std::size_t from = leading_controls(bytes);
  if (from == bytes.size()) throw NumberedError(kIllegalFunctionCall, "lookup chunk holds only control characters");
  std::size_t lf = bytes.rfind('\n');
  if (lf == std::string::npos || lf < from) throw NumberedError(kBadRecordNumber, "lookup line longer than a chunk");
  std::string text(bytes.substr(from, lf + 1 - from));
  // Letters a to z only; written so that the compiler can do many at once.
  for (char& c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(u - (static_cast<unsigned char>(u - 'a') < 26 ? 32 : 0));
  }
  return {std::move(text), start + static_cast<long long>(lf)};
}

std::string final_piece(std::string_view bytes) {
  std::size_t from = leading_controls(bytes);
  // Nothing after the leading control characters: the piece stays empty and
  // the new entries become its first lines.
  if (from == bytes.size()) return {};
  std::size_t to = bytes.size();
  while (to > from && is_blank_or_control(bytes[to - 1])) --to;
  return std::string(bytes.substr(from, to - from)) + kLineEnd;
}

namespace {

// The bytes of the full chunks, a block of many of them read at a time.
class BlockReader {
 public:
  // Reads of path never reach end, where the final piece's own read goes.
  BlockReader(FileSystem& fs, const std::string& path, long long end, std::size_t block)
      : fs_(fs), path_(path), end_(end), block_(std::max(block, kChunkSize)) {}

  // Up to count bytes from offset (0-based, count <= kChunkSize): what a
  // read of those bytes alone would give, fewer where the file came to an
  // end before the block did.
  std::string_view bytes_at(long long offset, std::size_t count) {
    const long long held_to = from_ + static_cast<long long>(bytes_.size());
    const bool held =
        offset >= from_ && (offset + static_cast<long long>(count) <= held_to || (ended_ && offset <= held_to));
    if (!held) {
      std::size_t want = static_cast<std::size_t>(std::max<long long>(
          static_cast<long long>(count), std::min<long long>(static_cast<long long>(block_), end_ - offset)));
      bytes_ = fs_.read_at(path_, offset, want);
      from_ = offset;
      ended_ = bytes_.size() < want;
    }
    return std::string_view(bytes_).substr(static_cast<std::size_t>(offset - from_), count);
  }

 private:
  FileSystem& fs_;
  const std::string& path_;
  const long long end_;
  const std::size_t block_;
  std::string bytes_;
  long long from_ = 0;  // file position of bytes_[0]
  bool ended_ = false;  // the last read came back short: the file ends there
};

// One reconciliation: the table's rows against the pieces of the file.
class Reconciler {
 public:
  Reconciler(const ReconcileInput& input, EntryEvents& events)
      : in_(input), events_(events), index_(drop_unusable_rows(input.table)) {}

  ReconcileResult run();

 private:
  // Rows whose call sign holds ":" or "@" are dropped before the first piece.
  static const StationTable& drop_unusable_rows(StationTable& table) {
    for (StationRow& row : table)
      if (row.call.find_first_of(":@") != std::string::npos) row.call.clear();
    return table;
  }
  void update_pass(std::string& piece);
  std::optional<std::string> update_row(StationRow& row, std::string& piece);
  void append_pass(std::string& piece);

  const ReconcileInput& in_;
  EntryEvents& events_;
  const PendingIndex index_;
  ReconcileResult result_;
  // Bytes this run's rewrites and appends added (or took away), and bytes of
  // the old file that the pieces dropped at their ends.
  long long edits_ = 0;
  long long dropped_ = 0;
};

// One row's steps against the piece as it stands. Returns the text that took
// the place of the entry's line, or nothing when the line stays.
std::optional<std::string> Reconciler::update_row(StationRow& row, std::string& piece) {
  if (row.call.empty()) return std::nullopt;
  std::string call = trim_right_blanks(row.call);
  std::size_t r = find_entry(piece, call);
  if (r == std::string::npos) return std::nullopt;
  events_.entry_found(row.call);

  std::size_t d = piece.find('.', r);
  if (d == std::string::npos)
    throw NumberedError(kIllegalFunctionCall, "lookup entry " + call + " without an address", "", in_.lookup_path);
  std::size_t c = piece.find('\r', r);
  // The entry's own line holds no address: leave it, the row stays pending.
  if (c == std::string::npos || c <= d) return std::nullopt;
  std::size_t f = piece.find('\n', r);
  if (f == std::string::npos) return std::nullopt;  // cannot happen: every piece ends with a line feed

  std::string stored = trim_right_blanks(std::string_view(piece).substr(d, std::min(row.address.size(), c - d)));
  if (stored == trim_right_blanks(row.address)) {
    row = {};
    return std::nullopt;
  }

  ++result_.entries_changed;
  // The service is asked with the padded call-sign column here, and with
  // the bare call sign for an appended entry.
  std::string location = in_.locate(row.call);
  // The old line without its CR LF.
  std::string old_line = piece.substr(r, f - r - 1);
  // What the file already knew stays when the service knows nothing.
  if (location.empty()) location = location_in_line(old_line);
  std::string tail = entry_tail(location, in_.stamp());
  std::string field = call_field(call);
  std::string written = field + row.address + tail + kLineEnd;
  piece.replace(r, f + 1 - r, written);
  edits_ += static_cast<long long>(written.size()) - static_cast<long long>(f + 1 - r);
  events_.entry_changed(old_line, field, row.address, tail);
  row = {};
  return written;
}

void Reconciler::update_pass(std::string& piece) {
  // Only the rows whose call sign begins a line of the piece can change
  // anything; they take their steps in table order, as if every row had
  // searched the piece.
  std::set<std::size_t> found;
  index_.collect(piece, 0, found);
  while (!found.empty()) {
    std::size_t j = *found.begin();
    found.erase(found.begin());
    std::optional<std::string> written = update_row(in_.table[j], piece);
    // A location holding a line feed puts more lines into the piece; later
    // rows may begin one of them.
    if (written) {
      std::size_t lf = written->find('\n');
      if (lf + 1 < written->size()) index_.collect(std::string_view(*written).substr(lf + 1), j + 1, found);
    }
  }
}

void Reconciler::append_pass(std::string& piece) {
  for (StationRow& row : in_.table) {
    if (row.call.empty() || piece.find(row.call) != std::string::npos) continue;
    ++result_.entries_changed;
    std::string tail = entry_tail(in_.locate(trim_right_blanks(row.call)), in_.stamp());
    std::string field = call_field(row.call);
    std::string written = field + row.address + tail + kLineEnd;
    piece += written;
    edits_ += static_cast<long long>(written.size());
    events_.entry_appended(field, row.address, tail);
  }
}

ReconcileResult Reconciler::run() {
  FileSystem& fs = in_.fs;
  const std::string& lookup = in_.lookup_path;
  // Open for the whole run, the pieces written one after another.
  AtomicFile out(fs, lookup, split_directory(temporary_lookup_name(lookup)).second);

  if (!fs.exists(lookup)) fs.touch(lookup);
  const long long length = fs.size(lookup);
  long long position = 0;  // file position of the line feed that ended the last chunk

  if (length > static_cast<long long>(kChunkSize)) {
    // No full chunk reaches the file's last byte: only the final read does.
    BlockReader blocks(fs, lookup, length - 1, in_.read_block);
    while (length - position >= static_cast<long long>(kChunkSize)) {
      long long start = position == 0 ? 1 : position;
      FullChunk chunk;
      {
        // Damage found in what was read is the lookup file's.
        FileLabel reading(lookup);
        chunk = cut_full_chunk(blocks.bytes_at(start - 1, kChunkSize), start);
      }
      // A later chunk starts with the line feed that ended the one before.
      long long taken = chunk.next - start + (position == 0 ? 1 : 0);
      dropped_ += taken - static_cast<long long>(chunk.text.size());
      position = chunk.next;
      update_pass(chunk.text);
      out.write(chunk.text);
    }
  }

  // The final read has its own trap: error 5 goes on to the error trap, any
  // other failure is tried again a few times first.
  std::string piece;
  long long offset = position == 0 ? 0 : position - 1;
  for (int attempt = 1;; ++attempt) {
    try {
      std::string rest = fs.read_at(lookup, offset, static_cast<std::size_t>(length - offset));
      piece = final_piece(rest);
      // Of what was read: bytes that a short read did not bring are missing
      // from the new file and show in the size test.
      dropped_ += static_cast<long long>(rest.size()) - (position == 0 ? 0 : 1) - static_cast<long long>(piece.size());
      break;
    } catch (const NumberedError& e) {
      if (e.number() == kIllegalFunctionCall || attempt >= kFinalReadAttempts) throw;
    }
  }

  update_pass(piece);
  append_pass(piece);

  out.write(piece);
  // The new file is forced to the disk before it takes the old one's place
  // in one step: at every moment the station has either the old lookup file
  // or the whole new one. The old size is taken again: a file that grew
  // while it was read is not replaced by one without the growth.
  result_.expected_size = fs.size(lookup) - dropped_ + edits_;
  result_.new_size = out.size();
  if (result_.new_size + kShrinkTolerance > result_.expected_size) {
    if (in_.install) in_.install(out);
    else out.commit();
    result_.installed = true;
  } else {
    out.discard();
  }
  return result_;
}

}  // namespace

ReconcileResult reconcile(const ReconcileInput& input, EntryEvents& events) { return Reconciler(input, events).run(); }

}  // namespace hl
