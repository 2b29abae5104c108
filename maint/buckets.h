// SPDX-License-Identifier: GPL-3.0-or-later
// The first processing phase: the sort test, the removal of old work files,
// the validation of every line of the input, date stamps and the purge, and
// the split of the accepted lines into bucket files by first character.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "maint/echo_tail.h"
#include "maint/run_options.h"

namespace hl::maint {

inline constexpr const char* kRejectFile = "PELMOR.REJ";
inline constexpr const char* kBucketExtension = ".HLF";
inline constexpr const char* kWorkFilePattern = "*.HLF";
inline constexpr const char* kSortTestFile = "1A.HLF";
inline constexpr const char* kSortTestLine = "Test for sort failed";
inline constexpr std::size_t kShortLineLength = 10;  // longer lines need an address after a blank
inline constexpr std::size_t kAddressSearchWidth = 20;
inline constexpr int kFormRejectTone = 2000;
inline constexpr int kContentRejectTone = 10000;
// Shown in place of a line longer than kLongestLine, which goes whole to
// the reject file.
inline constexpr const char* kLongLineEcho = "Line longer than 65536 characters";

enum class LineVerdict { accepted, form_reject, content_reject };

struct CheckedLine {
  LineVerdict verdict = LineVerdict::accepted;
  std::string line;     // edited by the date mode (as read for a form or purge reject)
  bool purged = false;  // a content reject "because of Date"
};

// What the per-line rules need from the run options, worked out once.
struct LineRules {
  explicit LineRules(const RunOptions& o);
  DateMode date_mode;
  std::string today_stamp;
  std::optional<int> purge_full_date;  // YYYYMMDD; none: no purge
};

// The tests and edits one line goes through, into r (its text reuses r's
// storage). today_stamp is used by modes U and T.
void check_line(std::string_view line, const LineRules& rules, CheckedLine& r);
CheckedLine check_line(std::string_view line, const RunOptions& o);

// A first character that cannot stand at the front of a work-file name
// (a directory separator): such a line is a content reject.
bool bucket_key_can_stand(char key);

// The bucket file of a first character.
std::string bucket_file(const RunOptions& o, char key);

// What the split leaves for the second phase.
struct Buckets {
  int rejects = 0;
  // Per first character: the bytes and lines in its bucket file (none: no file).
  std::array<long long, 256> bytes{};
  std::array<long long, 256> lines{};
  long long accepted = 0;
};

// The whole phase. All files are closed on return; in interactive mode the
// echo of the lines is left in echo for the second phase to go on with.
Buckets split_into_buckets(Session& s, const RunOptions& o, EchoTail& echo);

// Removes every file matching work_dir + pattern; a failure names the file.
void remove_matching(Session& s, const std::string& work_dir, const std::string& pattern);

}  // namespace hl::maint
