// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/sort_merge.h"

#include <algorithm>
#include <functional>
#include <memory>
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

// Lines passed on to a file in large pieces.
class LinePieces {
 public:
  explicit LinePieces(std::function<void(std::string_view)> write) : write_(std::move(write)) {}
  void line(std::string_view line) {
    buffer_.append(line).append(kLineEnd);
    ++lines_;
    if (buffer_.size() >= kOutputPiece) flush();
  }
  // Passes on what is held, also when that is nothing.
  void flush() {
    write_(buffer_);
    buffer_.clear();
  }
  bool holds_any() const { return !buffer_.empty(); }
  long long lines() const { return lines_; }

 private:
  std::function<void(std::string_view)> write_;
  std::string buffer_;
  long long lines_ = 0;
};

// Lines held in a work file, which is made with the first piece.
class HeldLines {
 public:
  HeldLines(Session& s, std::string path)
      : s_(s), path_(std::move(path)), pieces_([this](std::string_view piece) {
          if (!file_) file_ = s_.fs.open_writer(path_, WriteMode::truncate);
          file_->write(piece);
        }) {}
  HeldLines(const HeldLines&) = delete;
  HeldLines& operator=(const HeldLines&) = delete;
  void line(std::string_view line) { pieces_.line(line); }
  // Writes what is held and closes the file. False when nothing was written.
  bool close() {
    if (!file_ && !pieces_.holds_any()) return false;
    pieces_.flush();
    std::unique_ptr<FileWriter> f = std::move(file_);
    f->close();
    return true;
  }
  const std::string& path() const { return path_; }

 private:
  Session& s_;
  std::string path_;
  std::unique_ptr<FileWriter> file_;
  LinePieces pieces_;
};

// The duplicates the echo shows after the merged lines: on a screen the
// last screenful of them, in a transcript every one, held in a work file
// until the merged lines are written.
class DuplicateEcho {
 public:
  DuplicateEcho(Session& s, const RunOptions& o) : s_(s), tail_(s.console, 0), held_(s, o.work_dir + kDuplicatesFile) {}
  void line(std::string_view field) {
    if (tail_.keeps_every_line()) {
      held_.line(field);
    } else {
      tail_.line(field);
    }
  }
  void pass_to(EchoTail& echo) {
    if (!tail_.keeps_every_line()) {
      tail_.pass_to(echo);
      return;
    }
    if (!held_.close()) return;
    ChunkedLines in(s_.fs, held_.path());
    std::string_view line;
    while (in.next(line)) echo.line(line);
  }

 private:
  Session& s_;
  EchoTail tail_;
  HeldLines held_;
};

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

  // The result is HLOOKUP.NEW, which stays for the sysop unless an
  // automatic run (whose work folder is the current one) puts it in the
  // place of the H-lookup file. Every step is a rename, so the H-lookup
  // name always holds either the old or the new file, and HLOOKUP.OLD
  // either its old contents or the previous H-lookup file.
  AtomicFile out(s.fs, o.work_dir + kLookupFile, AtomicFile::Result{o.work_dir + kNewFile, kLookupCopy});
  LinePieces pieces([&](std::string_view piece) { out.write(piece); });
  DuplicateEcho duplicates_shown(s, o);
  // Each bucket is sorted and goes straight through the duplicate test: of
  // each run of lines with equal first seven characters only the first,
  // the one that sorts lowest, reaches the new file.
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
      pieces.line(field);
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
  pieces.flush();
  out.close();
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
    if (pieces.lines() > 0) {
      // The previous file is kept only where the sysop keeps a backup.
      const std::string old = o.work_dir + kOldFile;
      if (s.fs.exists(old)) out.keep_backup(old, kBackupCopy);
      out.commit();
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
