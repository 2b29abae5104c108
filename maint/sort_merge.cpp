// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/sort_merge.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "common/atomic_file.h"
#include "common/errors.h"
#include "common/program_shell.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "maint/bucket_sort.h"
#include "maint/chunked_lines.h"

namespace hl::maint {

namespace {

constexpr std::string_view kResplitKeys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kCopyChunk = 65536;
constexpr std::size_t kOutputPiece = std::size_t{256} * 1024;

// The line as a comma-separated field: leading blanks, tabs and line feeds
// skipped, cut at a comma, trailing blanks removed.
std::string_view first_field(std::string_view line) {
  std::size_t b = line.find_first_not_of(" \t\n");
  if (b == std::string_view::npos) return {};
  line.remove_prefix(b);
  line = line.substr(0, line.find(','));
  std::size_t e = line.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : line.substr(0, e + 1);
}

// Lines written to a work file in large pieces.
class PieceWriter {
 public:
  PieceWriter(Session& s, std::string path) : s_(s), path_(std::move(path)) {}
  // Creates the file now rather than with the first piece.
  void open() { file_ = s_.fs.open_writer(path_, WriteMode::truncate); }
  void write_line(std::string_view line) {
    buffer_.append(line).append(kLineEnd);
    ++lines_;
    if (buffer_.size() >= kOutputPiece) flush();
  }
  // Writes what is held and closes the file, forced to the disk first when
  // sync is asked. False when nothing was written.
  bool close(bool sync) {
    if (!file_ && buffer_.empty()) return false;
    flush();
    if (sync) file_->sync();
    std::unique_ptr<FileWriter> f = std::move(file_);
    f->close();
    return true;
  }
  long long lines() const { return lines_; }
  const std::string& path() const { return path_; }

 private:
  void flush() {
    if (!file_) file_ = s_.fs.open_writer(path_, WriteMode::truncate);
    file_->write(buffer_);
    buffer_.clear();
  }
  Session& s_;
  std::string path_;
  std::unique_ptr<FileWriter> file_;
  std::string buffer_;
  long long lines_ = 0;
};

// The duplicates the echo shows after the merged lines: on a screen the
// last screenful of them, in a transcript every one, held in a work file
// until the merged lines are written.
class DuplicateEcho {
 public:
  DuplicateEcho(Session& s, const RunOptions& o) : s_(s), tail_(s.console, 0), held_(s, o.work_dir + kDuplicatesFile) {}
  void line(std::string_view field) {
    if (tail_.keeps_every_line()) {
      held_.write_line(field);
    } else {
      tail_.line(field);
    }
  }
  void pass_to(EchoTail& echo) {
    if (!tail_.keeps_every_line()) {
      tail_.pass_to(echo);
      return;
    }
    if (!held_.close(false)) return;
    ChunkedLines in(s_.fs, held_.path());
    std::string_view line;
    while (in.next(line)) echo.line(line);
  }

 private:
  Session& s_;
  EchoTail tail_;
  PieceWriter held_;
};

// A copy of from put in the place of to in one step, written beside the
// file to really is: for a file system that cannot give the file a second
// name, or a file on another disk than from.
// The report names to for making and installing the copy, from for reading
// it, and the copy for writing it.
void copy_into_place(Session& s, const std::string& from, const std::string& to, const char* temporary_name) {
  std::optional<AtomicFile> copy;
  {
    FileLabel making(to);
    copy.emplace(s.fs, to, temporary_name);
  }
  long long size = s.fs.size(from);
  for (long long at = 0; at < size; at += kCopyChunk) {
    std::string piece = s.fs.read_at(from, at, kCopyChunk);
    FileLabel writing(copy->temporary_path());
    copy->write(piece);
  }
  FileLabel installing(to);
  copy->commit();
}

// Every step is a rename, so the H-lookup name always holds either the old
// or the new file, and HLOOKUP.OLD either its old contents or the previous
// H-lookup file.
void install_new_file(Session& s, const RunOptions& o) {
  // The error report names the backup for its steps and the new file for
  // putting it in place.
  const std::string lookup = o.work_dir + kLookupFile;
  const std::string old = o.work_dir + kOldFile;
  if (s.fs.exists(old)) {
    if (!s.fs.replace_with_link(lookup, old, kBackupCopy)) copy_into_place(s, lookup, old, kBackupCopy);
    s.fs.sync_directory(old);
  }
  const std::string fresh = o.work_dir + kNewFile;
  try {
    FileLabel installing(fresh);
    s.fs.rename(fresh, lookup);
  } catch (const NumberedError& e) {
    // The lookup file is a link to another disk: the new file is copied
    // beside the link's target and renamed there, so the link stays.
    if (e.number() != kRenameAcrossDisks) throw;
    copy_into_place(s, fresh, lookup, kLookupCopy);
    s.fs.remove(fresh);
  }
  FileLabel installing(fresh);
  s.fs.sync_directory(lookup);
}

// Interactive mode showed each line of a large first-level bucket once more
// as it moved to its two-character bucket, before the merged lines. Those
// can still be on a screen only when fewer lines than its rows follow; a
// transcript keeps them all.
void echo_large_buckets(Session& s, const RunOptions& o, const Buckets& b, EchoTail& echo) {
  if (b.accepted >= kScreenRows && !echo.keeps_every_line()) return;
  for (char key : kResplitKeys) {
    if (b.bytes[static_cast<unsigned char>(key)] < kBucketSplitSize) continue;
    ChunkedLines in(s.fs, bucket_file(o, key));
    std::string_view line;
    while (in.next(line)) echo.line(line);
  }
}

}  // namespace

int sort_merge_and_replace(Session& s, const RunOptions& o, const Buckets& b, EchoTail& echo) {
  Console& c = s.console;
  const bool show = !o.automatic;
  if (show) echo_large_buckets(s, o, b, echo);

  // Each bucket is sorted and goes straight through the duplicate test: of
  // each run of lines with equal first seven characters only the first,
  // the one that sorts lowest, reaches the new file.
  PieceWriter out(s, o.work_dir + kNewFile);
  out.open();
  DuplicateEcho duplicates_shown(s, o);
  long long duplicates = 0;
  std::string previous;  // the first seven characters of the line before
  const LineSink pass = [&](std::string_view line) {
    if (show) echo.line(line);
    std::string_view field = first_field(line);
    std::string_view key = field.substr(0, kStationKeyWidth);
    if (key == previous) {
      ++duplicates;
      if (show) duplicates_shown.line(field);
    } else {
      out.write_line(field);
    }
    previous.assign(key);
  };
  {
    BucketSorter sorter(s, o.work_dir);
    for (std::size_t k = 0; k < b.bytes.size(); ++k) {
      if (b.lines[k] == 0) continue;
      sorter.sort(bucket_file(o, static_cast<char>(k)), b.bytes[k], b.lines[k], pass);
    }
  }
  // The new file may be installed next: it must be on the disk first.
  out.close(true);
  if (show) {
    echo.line("Checking duplicates ");
    duplicates_shown.pass_to(echo);
    echo.line("Found & deleted " + spaced_decimal(duplicates) + " duplicates");
    echo.flush();
  }

  if (s.fs.exists(kRejectFile)) {
    std::string summary =
        signed_decimal(b.rejects) + " Rejected files have been added to PELMOR.REJ" + std::string(40, ' ');
    c.show_status(summary.substr(0, kStatusWidth));
    // The status line fills row 24 up to column 79, and the text does not
    // fit in the one column left: it starts the next row.
    if (show) {
      c.end_line();
      c.write_line("Final compilation is taking place");
    }
  }

  int status = 0;
  if (o.automatic) {
    if (out.lines() > 0) {
      install_new_file(s, o);
    } else {
      c.begin_error_report();
      c.show_status(pad_to(std::string(kLookupFile) + " not replaced: " + kNewFile + " came out empty", kStatusWidth));
      status = kNotReplacedStatus;
    }
  }

  remove_matching(s, o.work_dir, kWorkFilePattern);
  if (o.automatic) return status;

  // The path as the sysop's shell finds it: a typed "\" is this machine's "/".
  std::string dir = o.work_dir.empty() ? s.fs.current_directory() + "/" : o.work_dir;
  std::replace(dir.begin(), dir.end(), '\\', '/');
  c.write_line("New Hlookup file is now " + dir + kNewFile + " ");
  c.write_line("Be sure to replace your present " + o.input_file + " file with it now !");
  return status;
}

}  // namespace hl::maint
