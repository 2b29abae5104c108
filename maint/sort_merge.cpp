#include "maint/sort_merge.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "common/program_shell.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "maint/buckets.h"

namespace hl::maint {

namespace {

constexpr std::string_view kResplitKeys = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kCopyChunk = 65536;

void resplit_large_buckets(Session& s, const RunOptions& o) {
  for (char key : kResplitKeys) {
    std::string name = o.work_dir + key + kBucketExtension;
    if (!s.fs.exists(name) || s.fs.size(name) < kBucketSplitSize) continue;
    auto reader = s.fs.open_lines(name);
    BucketWriter sub(s, o);
    std::string line;
    while (reader->next_line(line)) {
      sub.write(std::string_view(line).substr(0, 2), line);
      if (!o.automatic) s.console.write_line(line);
    }
    sub.close();
    reader.reset();
    s.fs.remove(name);
  }
}

std::vector<std::string> bucket_list(Session& s, const RunOptions& o) {
  if (s.fs.exists(o.work_dir + kMergedFile)) s.fs.remove(o.work_dir + kMergedFile);
  std::vector<std::string> names = s.fs.list(o.work_dir + "*" + kBucketExtension);
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return to_upper(a) < to_upper(b); });
  return names;
}

// Sorts each bucket into the merged file; returns the first non-empty bucket
// whose sort gave no output, or "".
std::string sort_and_merge(Session& s, const RunOptions& o, const std::vector<std::string>& buckets) {
  std::string failed;
  const std::string sorted = o.work_dir + kSortOutput;
  auto merged = s.fs.open_writer(o.work_dir + kMergedFile, WriteMode::truncate);
  for (const auto& name : buckets) {
    s.current_file = o.work_dir + name;
    bool had_lines = s.fs.size(s.current_file) > 0;
    // A sort that cannot even empty its output would leave the previous
    // bucket's lines there, to be merged a second time in place of these.
    if (s.fs.exists(sorted)) s.fs.remove(sorted);
    s.ctx.commands.run("SORT < " + s.current_file + " > " + sorted);
    bool got_lines = false;
    if (s.fs.exists(sorted)) {
      auto reader = s.fs.open_lines(sorted);
      std::string line;
      while (reader->next_line(line)) {
        got_lines = true;
        merged->write(line);
        merged->write(kLineEnd);
        if (!o.automatic) s.console.write_line(line);
      }
    }
    if (had_lines && !got_lines && failed.empty()) failed = name;
  }
  merged->close();
  return failed;
}

// The line as a comma-separated field: leading blanks, tabs and line feeds
// skipped, cut at a comma, trailing blanks removed.
std::string first_field(const std::string& line) {
  std::size_t b = line.find_first_not_of(" \t\n");
  if (b == std::string::npos) return "";
  std::size_t e = line.find(',', b);
  return trim_right_blanks(std::string_view(line).substr(b, e == std::string::npos ? std::string::npos : e - b));
}

void drop_duplicates(Session& s, const RunOptions& o) {
  Console& c = s.console;
  if (!o.automatic) c.write_line("Checking duplicates ");
  auto reader = s.fs.open_lines(o.work_dir + kMergedFile);
  auto out = s.fs.open_writer(o.work_dir + kNewFile, WriteMode::truncate);
  long long duplicates = 0;
  std::string previous, line;
  while (reader->next_line(line)) {
    std::string field = first_field(line);
    if (field.substr(0, kDuplicateKeyWidth) == previous.substr(0, kDuplicateKeyWidth)) {
      ++duplicates;
      if (!o.automatic) c.write_line(field);
    } else {
      out->write(field);
      out->write(kLineEnd);
    }
    previous = std::move(field);
  }
  // The new file may be installed next: it must be on the disk first.
  out->sync();
  out->close();
  if (!o.automatic) c.write_line("Found & deleted " + spaced_decimal(duplicates) + " duplicates");
}

void copy_synced(FileSystem& fs, const std::string& from, const std::string& to) {
  long long size = fs.size(from);
  auto out = fs.open_writer(to, WriteMode::truncate);
  for (long long at = 0; at < size; at += kCopyChunk) out->write(fs.read_at(from, at, kCopyChunk));
  out->sync();
  out->close();
}

// Every step is a rename, so the H-lookup name always holds either the old
// or the new file.
void install_new_file(Session& s, const RunOptions& o) {
  // The error report names the file each step handles; the clean-up after
  // it names the file in hand before, as every later step does.
  const std::string in_hand = s.current_file;
  const std::string lookup = o.work_dir + kLookupFile;
  const std::string old = o.work_dir + kOldFile;
  if (s.fs.exists(old)) {
    s.current_file = lookup;
    copy_synced(s.fs, lookup, o.work_dir + kBackupCopy);
    s.current_file = old;
    s.fs.rename(o.work_dir + kBackupCopy, old);
  }
  s.current_file = o.work_dir + kNewFile;
  s.fs.rename(o.work_dir + kNewFile, lookup);
  s.fs.sync_directory(lookup);
  s.current_file = in_hand;
}

}  // namespace

int sort_merge_and_replace(Session& s, const RunOptions& o, int reject_count) {
  Console& c = s.console;
  resplit_large_buckets(s, o);
  std::string failed_sort = sort_and_merge(s, o, bucket_list(s, o));
  drop_duplicates(s, o);

  if (s.fs.exists(kRejectFile)) {
    std::string summary =
        signed_decimal(reject_count) + " Rejected files have been added to PELMOR.REJ" + std::string(40, ' ');
    c.show_status(summary.substr(0, kStatusWidth));
    // The status line fills row 24 up to column 79, and the text does not
    // fit in the one column left: it starts the next row.
    if (!o.automatic) {
      c.end_line();
      c.write_line("Final compilation is taking place");
    }
  }

  int status = 0;
  if (o.automatic) {
    std::string reason;
    if (!failed_sort.empty())
      reason = "sort of " + failed_sort + " gave no output (see " + kNewFile + ")";
    else if (s.fs.size(o.work_dir + kNewFile) == 0)
      reason = std::string(kNewFile) + " came out empty";
    if (reason.empty()) {
      install_new_file(s, o);
    } else {
      c.begin_error_report();
      c.show_status(pad_to(std::string(kLookupFile) + " not replaced: " + reason, kStatusWidth));
      status = kNotReplacedStatus;
    }
  }

  remove_matching(s.fs, o.work_dir, std::string("*") + kBucketExtension);
  if (o.automatic) return status;

  std::string dir = o.work_dir.empty() ? s.fs.current_directory() + "/" : o.work_dir;
  c.write_line("New Hlookup file is now " + dir + kNewFile + " ");
  c.write_line("Be sure to replace your present " + o.input_file + " file with it now !");
  if (!failed_sort.empty()) {
    // The sysop is about to install the file by hand: it must not look complete.
    c.write_line("Do NOT use it: the sort of " + failed_sort + " gave no output, so its lines are missing");
    return kNotReplacedStatus;
  }
  return status;
}

}  // namespace hl::maint
