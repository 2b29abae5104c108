// SPDX-License-Identifier: GPL-3.0-or-later
// pelmor's rules for one line of the lookup file: an accepted line is one
// that the later phases can file and sort.
#include "common/errors.h"
#include "maint/buckets.h"
#include "tests/fuzz/fuzz_check.h"

namespace hl::fuzz {

// Input: a first byte that chooses the date mode and the purge, then the line.
void pelmor_line_one(std::string_view input) {
  if (input.empty()) return;
  auto flags = static_cast<unsigned char>(input[0]);
  std::string_view line = input.substr(1);
  maint::RunOptions o;
  const char keys[] = "NUTIRNNN";
  o.date_mode = maint::date_mode_for_key(keys[flags & 7]);
  o.today_stamp = "941231";
  o.purge_date = (flags & 8) ? 940101 : 0;
  maint::CheckedLine r = maint::check_line(line, o);
  if (r.verdict != maint::LineVerdict::accepted) return;
  const std::string& l = r.line;
  check(!l.empty() && l.find(',') == std::string::npos, "an accepted line has no comma", input);
  check(l.find('.') != std::string::npos, "an accepted line has an address", input);
  std::string call = l.substr(0, l.find(' '));
  check(call.find_first_of("0123456789") != std::string::npos, "an accepted call sign has a digit", input);
  // Its bucket can be written: no accepted line stops the run by its name.
  check(maint::bucket_key_can_stand(l[0]), "an accepted line's first character can name a bucket", input);
  try {
    maint::bucket_file(o, l[0]);
  } catch (const NumberedError& e) {
    fail("an accepted line's bucket has no file name (error " + std::to_string(e.number()) + ")", input);
  }
}

}  // namespace hl::fuzz
