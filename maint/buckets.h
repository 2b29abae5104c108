// The first processing phase: the sort test, the removal of old work files,
// the validation of every line of the input, date stamps and the purge, and
// the split of the accepted lines into bucket files by first character.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "maint/run_options.h"

namespace hl::maint {

inline constexpr const char* kRejectFile = "PELMOR.REJ";
inline constexpr const char* kBucketExtension = ".HLF";
inline constexpr std::size_t kShortLineLength = 10;   // longer lines need an address after a blank
inline constexpr std::size_t kAddressSearchWidth = 20;
inline constexpr int kFormRejectTone = 2000;
inline constexpr int kContentRejectTone = 10000;

enum class LineVerdict { accepted, form_reject, content_reject };

struct CheckedLine {
  LineVerdict verdict = LineVerdict::accepted;
  std::string line;    // edited by the date mode (as read for a form or purge reject)
  bool purged = false; // a content reject "because of Date"
};

// The tests and edits one line goes through. today_stamp is used by modes
// U and T.
CheckedLine check_line(std::string_view line, const RunOptions& o);

// The whole phase; returns this run's reject count. All files are closed on
// return.
int split_into_buckets(Session& s, const RunOptions& o);

// The bucket file for a key of one or two characters. A key holding a
// directory separator would name a file outside the work directory: that
// raises 64 (Bad file name).
std::string bucket_file(const RunOptions& o, std::string_view key);

// Appends lines to the bucket files of their keys. The open bucket is kept
// for the next line and changed only when the key does, so at most one
// bucket file is open; each line makes its bucket the current file.
class BucketWriter {
 public:
  BucketWriter(Session& s, const RunOptions& o) : s_(s), o_(o) {}
  void write(std::string_view key, std::string_view line);
  void close();

 private:
  Session& s_;
  const RunOptions& o_;
  std::unique_ptr<FileWriter> file_;
  std::string name_;
};

// Removes every file matching work_dir + pattern.
void remove_matching(FileSystem& fs, const std::string& work_dir, const std::string& pattern);

}  // namespace hl::maint
