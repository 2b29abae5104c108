// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/buckets.h"

#include <memory>
#include <optional>

#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "maint/chunked_lines.h"
#include "maint/run_options.h"

namespace hl::maint {

static_assert(kLongestLine == 65536, "kLongLineEcho names the bound");

namespace {

// The date of the line's stamp (YYYYMMDD) when the line is dated.
std::optional<int> line_stamp_date(std::string_view line) {
  if (!line_is_dated(line)) return std::nullopt;
  return stamp_date(line.substr(line.size() - kStampWidth));
}

// A line needs a point and no comma. Above ten characters, the first non-blank within 20
// characters from the first blank must also be a point: "AB1C        .X.Y" passes, "AB1C
// X.Y" does not. An empty line fails at the first test.
bool form_is_bad(std::string_view line) {
  if (line.find('.') == std::string_view::npos) return true;
  if (line.size() > kShortLineLength) {
    std::size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return true;
    std::string_view after = line.substr(blank, kAddressSearchWidth);
    std::size_t first = after.find_first_not_of(' ');
    if (first == std::string_view::npos || after[first] != '.') return true;
  }
  return line.find(',') != std::string_view::npos;
}

// The call sign and the blank after it: at least one digit, nothing but
// digits, upper-case letters and the marks " " to "9"; no "-" at its end.
bool call_sign_is_good(std::string_view line) {
  std::size_t b = line.find(' ');
  if (b == std::string_view::npos) return false;
  bool digit = false;
  // The blank itself is included and lies in the allowed range. A line that starts with a blank
  // has b = 0, so no digit is found and it fails.
  for (std::size_t i = 0; i <= b; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= '0' && c <= '9') digit = true;
    if (i + 1 == b && c == '-') return false;
    if (c < ' ' || c > 'Z' || (c > '9' && c < 'A')) return false;
  }
  return digit;
}

// Any nonzero number counts here, real date or not: 991399 keeps update mode from adding a stamp,
// though stamp_date refuses month 13.
long long stamp_value(std::string_view line) {
  std::string_view last = line.size() > kStampWidth ? line.substr(line.size() - kStampWidth) : line;
  return whole_value(trim_blanks(last));
}

}  // namespace

LineRules::LineRules(const RunOptions& o)
    : date_mode(o.date_mode),
      today_stamp(o.today_stamp),
      purge_full_date(o.purge_date > 0 ? full_date_of(o.purge_date) : std::nullopt) {}

void check_line(std::string_view line, const LineRules& rules, CheckedLine& r) {
  r.verdict = LineVerdict::accepted;
  r.purged = false;
  r.line.assign(line);
  if (form_is_bad(line)) {
    r.verdict = LineVerdict::form_reject;
    return;
  }
  // A dated line's stamp is its last six characters, after a blank.
  std::optional<int> stamp = line_stamp_date(line);
  if (rules.purge_full_date && stamp && *stamp < *rules.purge_full_date) {
    r.verdict = LineVerdict::content_reject;
    r.purged = true;
    return;
  }
  switch (rules.date_mode) {
    case DateMode::update:
      if (stamp_value(line) == 0) r.line.append(" ").append(rules.today_stamp);
      break;
    case DateMode::today:
      if (stamp) r.line.resize(line.size() - kStampWidth);
      else r.line.append(" ");
      r.line.append(rules.today_stamp);
      break;
    case DateMode::remove:
      if (stamp) r.line.resize(line.size() - kStampWidth);
      if (stamp) r.line.append(" ");
      break;
    default:
      break;
  }
  if (!call_sign_is_good(r.line) || !bucket_key_can_stand(r.line[0])) r.verdict = LineVerdict::content_reject;
}

CheckedLine check_line(std::string_view line, const RunOptions& o) {
  CheckedLine r;
  check_line(line, LineRules(o), r);
  return r;
}

// '/' lies within the range that call_sign_is_good allows, so it has to be stopped here.
bool bucket_key_can_stand(char key) { return key != '/' && key != '\\'; }

std::string bucket_file(const RunOptions& o, char key) { return o.work_dir + key + kBucketExtension; }

void remove_matching(Session& s, const std::string& work_dir, const std::string& pattern) {
  auto [dir, unused] = split_directory(work_dir + pattern);
  std::vector<std::string> names;
  {
    // A listing that fails is reported with its pattern.
    FileLabel listing(work_dir + pattern);
    names = s.fs.list(work_dir + pattern);
  }
  for (const auto& name : names) s.fs.remove(dir + name);
}

namespace {

// Every bucket file stays open for the run, so a line costs no open or
// close whatever the order of the input.
class BucketWriters {
 public:
  BucketWriters(Session& s, const RunOptions& o, Buckets& b) : s_(s), o_(o), b_(b) {}
  void write(std::string_view line) {
    unsigned char key = static_cast<unsigned char>(line[0]);
    if (names_[key].empty()) names_[key] = bucket_file(o_, static_cast<char>(key));
    auto& f = files_[key];
    if (!f) f = s_.fs.open_writer(names_[key], WriteMode::append);
    f->write(line);
    f->write(kLineEnd);
    b_.bytes[key] += static_cast<long long>(line.size() + 2);
    ++b_.lines[key];
  }
  void close() {
    for (std::size_t k = 0; k < files_.size(); ++k) {
      if (!files_[k]) continue;
      std::unique_ptr<FileWriter> f = std::move(files_[k]);
      f->close();
    }
  }

 private:
  Session& s_;
  const RunOptions& o_;
  Buckets& b_;
  std::array<std::unique_ptr<FileWriter>, 256> files_;
  std::array<std::string, 256> names_;
};

// The reject file, opened at the first reject and kept open to the end of
// the phase.
class RejectWriter {
 public:
  explicit RejectWriter(Session& s) : s_(s) {}
  void write(std::string_view line) {
    write_part(line);
    file_->write(kLineEnd);
  }
  // A line longer than the bound, streamed through whole: its head, then
  // its rest as the input gives it, so the sysop loses none of it.
  void write_long(std::string_view head, ChunkedLines& input) {
    write_part(head);
    std::string_view piece;
    while (input.rest(piece)) write_part(piece);
    file_->write(kLineEnd);
  }
  void write_part(std::string_view part) {
    if (!file_) file_ = s_.fs.open_writer(kRejectFile, WriteMode::append);
    file_->write(part);
  }
  void close() {
    if (!file_) return;
    std::unique_ptr<FileWriter> f = std::move(file_);
    f->close();
  }

 private:
  Session& s_;
  std::unique_ptr<FileWriter> file_;
};

// The question about the reject file of an earlier run. A sysop may take
// his time, so the station lock is let go while the question waits (a
// tovrin from cron runs meanwhile) and taken again after the answer. Only
// pelmor changes the reject file, and only by adding to it: when another
// pelmor added to it meanwhile, the answer was given about another file,
// and the question is put again; when one removed it, nothing is left to
// ask about.
void ask_about_earlier_rejects(Session& s, const RunOptions& o) {
  Console& c = s.console;
  for (;;) {
    c.bell();
    c.write_line("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run ");
    c.write_line("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?");
    const long long asked_about = s.fs.size(kRejectFile);
    release_station_lock(s);
    int k = c.read_key();
    if (k == kEndOfInput) input_ended(s);
    if (k == 'Q' || k == 'q') quit_run(s);
    take_station_lock(s, o);
    if (!s.fs.exists(kRejectFile)) return;
    if (s.fs.size(kRejectFile) != asked_about) {
      c.end_line();
      continue;
    }
    if (k == 'K' || k == 'k') s.fs.remove(kRejectFile);
    return;
  }
}

}  // namespace

namespace {

// The input reached under a work file's name (HLOOKUP.QX a link to X.HLF
// in the work folder) would be removed with the old work files, or written
// into as a bucket: such a run is refused before it touches a file.
void refuse_input_among_work_files(Session& s, const RunOptions& o) {
  const std::string input = s.fs.file_identity(o.input_file);
  if (input.empty()) return;
  auto [dir, unused] = split_directory(o.work_dir + kWorkFilePattern);
  // A work folder that is not there holds no such file; the sort test says so.
  if (!dir.empty() && !s.fs.directory_exists(dir)) return;
  std::vector<std::string> names;
  {
    FileLabel listing(o.work_dir + kWorkFilePattern);
    names = s.fs.list(o.work_dir + kWorkFilePattern);
  }
  for (const auto& name : names)
    if (s.fs.file_identity(dir + name) == input)
      raise_error(kPathFileAccessError, "the input file is one of the work files", dir + name, dir + name);
}

}  // namespace

Buckets split_into_buckets(Session& s, const RunOptions& o, EchoTail& echo) {
  Console& c = s.console;
  const bool show = !o.automatic;
  refuse_input_among_work_files(s, o);

  // The sort test: proves the work directory takes files.
  if (show) {
    c.clear();
    c.write_at(12, 12, "Checking for SORT capabilities");
    c.end_line();
  }
  s.fs.write_text(o.work_dir + kSortTestFile, std::string(kSortTestLine) + kLineEnd);

  if (show) {
    // The blanks cover the longer text before; what follows starts below.
    c.write_at(12, 12, "Removing old Pelmor files           ");
    c.end_line();
  }
  remove_matching(s, o.work_dir, kWorkFilePattern);

  std::optional<ChunkedLines> input;
  input.emplace(s.fs, o.input_file, kReadPiece, true);
  if (show && s.fs.exists(kRejectFile)) {
    c.end_line();
    c.end_line();
    ask_about_earlier_rejects(s, o);
    // Another job may have run while the lock was let go: the input is read
    // from its start, and the work folder cleared, under the lock again.
    input.emplace(s.fs, o.input_file, kReadPiece, true);
    remove_matching(s, o.work_dir, kWorkFilePattern);
  }

  Buckets b;
  BucketWriters buckets(s, o, b);
  RejectWriter rejects(s);
  const LineRules rules(o);
  CheckedLine r;
  std::string_view line;
  while (input->next(line)) {
    if (input->cut()) {
      // Longer than any H-lookup line may be: a form reject.
      rejects.write_long(line, *input);
      ++b.rejects;
      if (show) {
        c.tone(kFormRejectTone);
        echo.line("Rejected");
        echo.line(kLongLineEcho);
      }
      continue;
    }
    check_line(line, rules, r);
    if (r.verdict == LineVerdict::form_reject) {
      if (!line.empty()) {
        rejects.write(line);
        ++b.rejects;
      }
      if (show) {
        c.tone(kFormRejectTone);
        echo.line("Rejected");
        echo.line(line.empty() ? std::string_view("Blank Line") : line);
      }
      continue;
    }
    if (r.verdict == LineVerdict::content_reject) {
      ++b.rejects;
      if (show) {
        c.tone(kContentRejectTone);
        echo.line("");
        echo.line(r.purged ? "Rejected because of Date" : "Rejected ");
        echo.line("");
        echo.line(r.line);
        echo.line("");
      }
      rejects.write(r.line);
      continue;
    }
    buckets.write(r.line);
    ++b.accepted;
    if (show) echo.line(r.line);
  }
  buckets.close();
  rejects.close();
  return b;
}

}  // namespace hl::maint
