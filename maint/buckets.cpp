#include "maint/buckets.h"

#include <memory>

#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"

namespace hl::maint {

namespace {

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
  for (std::size_t i = 0; i <= b; ++i) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    if (c >= '0' && c <= '9') digit = true;
    if (i + 1 == b && c == '-') return false;
    if (c < ' ' || c > 'Z' || (c > '9' && c < 'A')) return false;
  }
  return digit;
}

long long stamp_value(std::string_view line) {
  std::string_view last = line.size() > kStampWidth ? line.substr(line.size() - kStampWidth) : line;
  return whole_value(trim_blanks(last));
}

// The date of a dated line's stamp as YYYYMMDD.
int stamp_full_date(std::string_view line) { return *stamp_date(line.substr(line.size() - kStampWidth)); }

void append_reject(Session& s, std::string_view line) {
  auto w = s.fs.open_writer(kRejectFile, WriteMode::append);
  w->write(line);
  w->write(kLineEnd);
  w->close();
}

}  // namespace

CheckedLine check_line(std::string_view line, const RunOptions& o) {
  CheckedLine r;
  r.line = line;
  if (form_is_bad(line)) {
    r.verdict = LineVerdict::form_reject;
    return r;
  }
  bool dated = line_is_dated(line);
  if (o.purge_date > 0 && dated) {
    auto purge = full_date_of(o.purge_date);
    if (purge && stamp_full_date(line) < *purge) {
      r.verdict = LineVerdict::content_reject;
      r.purged = true;
      return r;
    }
  }
  // A dated line's stamp is its last six characters, after a blank.
  std::string_view before_stamp = dated ? line.substr(0, line.size() - kStampWidth) : line;
  switch (o.date_mode) {
    case DateMode::update:
      if (stamp_value(line) == 0) r.line = std::string(line) + " " + o.today_stamp;
      break;
    case DateMode::today:
      r.line = dated ? std::string(before_stamp) + o.today_stamp : std::string(line) + " " + o.today_stamp;
      break;
    case DateMode::remove:
      if (dated) r.line = std::string(before_stamp) + " ";
      break;
    default: break;
  }
  if (!call_sign_is_good(r.line)) r.verdict = LineVerdict::content_reject;
  return r;
}

std::string bucket_file(const RunOptions& o, std::string_view key) {
  std::string name = o.work_dir + std::string(key) + kBucketExtension;
  if (key.find_first_of("/\\") != std::string_view::npos) raise_error(kBadFileName, "bucket key " + name);
  return name;
}

void BucketWriter::write(std::string_view key, std::string_view line) {
  s_.current_file = o_.work_dir + std::string(key) + kBucketExtension;
  std::string name = bucket_file(o_, key);
  if (!file_ || name != name_) {
    close();
    file_ = s_.fs.open_writer(name, WriteMode::append);
    name_ = name;
  }
  file_->write(line);
  file_->write(kLineEnd);
}

void BucketWriter::close() {
  if (!file_) return;
  std::unique_ptr<FileWriter> f = std::move(file_);
  f->close();
}

void remove_matching(FileSystem& fs, const std::string& work_dir, const std::string& pattern) {
  auto [dir, unused] = split_directory(work_dir + pattern);
  for (const auto& name : fs.list(work_dir + pattern)) fs.remove(dir + name);
}

int split_into_buckets(Session& s, const RunOptions& o) {
  Console& c = s.console;
  const bool show = !o.automatic;

  // The sort test: proves the work directory takes files.
  if (show) {
    c.clear();
    c.write_at(12, 12, "Checking for SORT capabilities");
    c.end_line();
  }
  s.current_file = "SORT.EXE";
  s.fs.write_text(o.work_dir + "1A.HLF", std::string("Test for sort failed") + kLineEnd);
  s.ctx.commands.run("SORT < " + o.work_dir + "1A.HLF > " + o.work_dir + "0SRTCK.HLF");

  if (show) {
    // The blanks cover the longer text before; what follows starts below.
    c.write_at(12, 12, "Removing old Pelmor files           ");
    c.end_line();
  }
  s.current_file = o.work_dir + "*" + kBucketExtension;
  remove_matching(s.fs, o.work_dir, std::string("*") + kBucketExtension);

  s.current_file = o.input_file;
  auto input = s.fs.open_lines(o.input_file);
  if (show && s.fs.exists(kRejectFile)) {
    c.end_line();
    c.end_line();
    c.bell();
    c.write_line("Pelmor has located a Pelmor.rej ( Reject file ) from a previous run ");
    c.write_line("Do you wish to <K>ill it <A>ppend to it <Q>uit Pelmor ?");
    int k = c.read_key();
    if (k == kEndOfInput) input_ended(s);
    if (k == 'Q' || k == 'q') quit_run(s);
    if (k == 'K' || k == 'k') s.fs.remove(kRejectFile);
  }

  int rejects = 0;
  BucketWriter bucket(s, o);
  std::string line;
  while (input->next_line(line)) {
    CheckedLine r = check_line(line, o);
    if (r.verdict == LineVerdict::form_reject) {
      if (!line.empty()) {
        append_reject(s, line);
        ++rejects;
      }
      if (show) {
        c.tone(kFormRejectTone);
        c.write_line("Rejected");
        c.write_line(line.empty() ? std::string("Blank Line") : line);
      }
      continue;
    }
    if (r.verdict == LineVerdict::content_reject) {
      ++rejects;
      if (show) {
        c.tone(kContentRejectTone);
        c.write_line();
        c.write_line(std::string("Rejected ") + (r.purged ? "because of Date" : ""));
        c.write_line();
        c.write_line(r.line);
        c.write_line();
      }
      append_reject(s, r.line);
      continue;
    }
    bucket.write(std::string_view(r.line).substr(0, 1), r.line);
    if (show) c.write_line(r.line);
  }
  bucket.close();
  return rejects;
}

}  // namespace hl::maint
