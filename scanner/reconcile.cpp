#include "scanner/reconcile.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"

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

FullChunk cut_full_chunk(std::string bytes, long long start) {
  // Letters a to z only; written so that the compiler can do many at once.
  for (char& c : bytes) {
    unsigned char u = static_cast<unsigned char>(c);
    c = static_cast<char>(u - (static_cast<unsigned char>(u - 'a') < 26 ? 32 : 0));
  }
  std::size_t from = leading_controls(bytes);
  if (from == bytes.size()) throw NumberedError(kIllegalFunctionCall, "lookup chunk holds only control characters");
  std::size_t lf = bytes.rfind('\n');
  if (lf == std::string::npos || lf < from) throw NumberedError(kBadRecordNumber, "lookup line longer than a chunk");
  bytes.resize(lf + 1);
  bytes.erase(0, from);
  return {std::move(bytes), start + static_cast<long long>(lf)};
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

PendingIndex::PendingIndex(const StationTable& table) {
  for (std::size_t j = 0; j < table.size(); ++j) {
    std::string call = trim_right_blanks(table[j].call);
    if (call.empty()) continue;
    longest_ = std::max(longest_, call.size());
    std::uint32_t h = sketch(call);
    seen_[h / 64] |= std::uint64_t{1} << (h % 64);
    rows_[call].push_back(j);
  }
}

std::uint32_t PendingIndex::sketch(std::string_view call) {
  std::uint32_t h = 2166136261u;  // FNV-1a
  for (char c : call) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return (h ^ (h >> 16)) % kSketchBits;
}

bool PendingIndex::may_hold(std::string_view call) const {
  std::uint32_t h = sketch(call);
  return (seen_[h / 64] >> (h % 64)) & 1;
}

void PendingIndex::collect(std::string_view text, std::size_t first, std::set<std::size_t>& found) const {
  if (rows_.empty()) return;
  for (std::size_t at = 0; at < text.size();) {
    // The text before the line's first blank, when it is short enough to be a call.
    std::size_t end = at;
    while (end < text.size() && end - at <= longest_ && text[end] != ' ' && text[end] != '\n') ++end;
    if (end > at && end < text.size() && text[end] == ' ' && may_hold(text.substr(at, end - at))) {
      if (auto it = rows_.find(text.substr(at, end - at)); it != rows_.end()) {
        for (std::size_t j : it->second)
          if (j >= first) found.insert(j);
      }
    }
    const void* lf = std::memchr(text.data() + end, '\n', text.size() - end);
    if (lf == nullptr) break;
    at = static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
  }
}

namespace {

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
    while (length - position >= static_cast<long long>(kChunkSize)) {
      long long start = position == 0 ? 1 : position;
      FullChunk chunk;
      {
        // Damage found in what was read is the lookup file's.
        FileLabel reading(lookup);
        chunk = cut_full_chunk(fs.read_at(lookup, start - 1, kChunkSize), start);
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
    out.commit();
    result_.installed = true;
  } else {
    out.discard();
  }
  return result_;
}

}  // namespace

ReconcileResult reconcile(const ReconcileInput& input, EntryEvents& events) {
  return Reconciler(input, events).run();
}

}  // namespace hl
