// SPDX-License-Identifier: GPL-3.0-or-later
// What the fuzz targets share: a check that reports a broken property, and
// the splitting of one input into the parts of a case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hl::fuzz {

// A broken property: under libFuzzer the process aborts so that the input is
// saved; in the replay tests it is raised as std::logic_error.
void fail(const std::string& what, std::string_view input);
inline void check(bool ok, const std::string& what, std::string_view input) {
  if (!ok) fail(what, input);
}
// Makes fail() raise instead of abort (the replay tests).
void raise_on_failure();

// The parts of an input separated by lines of four tildes ("\n~~~~\n"),
// at most max_parts (the last takes the rest).
std::vector<std::string> split_parts(std::string_view input, std::size_t max_parts);
inline constexpr std::string_view kPartSeparator = "\n~~~~\n";

// The bodies, one per target: each runs one input and checks its properties.
void harvest_one(std::string_view input);
void settings_one(std::string_view input);
void pelmor_line_one(std::string_view input);
void reconcile_one(std::string_view input);
void callbook_import_one(std::string_view input);
void store_one(std::string_view input);

}  // namespace hl::fuzz
