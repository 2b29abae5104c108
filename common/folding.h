// SPDX-License-Identifier: GPL-3.0-or-later
// Folding of licence-data and routing-line text into what an H-lookup line
// can carry: printable ASCII in upper case, no commas (Pelmor rejects a line
// holding one) and no control characters (a line end would break the line).
#pragma once

#include <string>
#include <string_view>

namespace hl {

inline constexpr std::size_t kPlaceLength = 20;  // leaves room for the 00h in the 21-byte field
inline constexpr std::size_t kRegionLength = 2;
inline constexpr std::size_t kZipLength = 5;
inline constexpr std::size_t kCanadianPostalLength = 6;

// Reads the text as UTF-8 where it forms valid sequences and as Latin-1
// elsewhere; letters with accents become their base letters (É to E, ß to
// SS, Æ to AE), characters without an obvious ASCII form are dropped,
// commas become blanks, control characters are removed, letters are upper
// case, runs of blanks become one and blanks at both ends are removed.
std::string fold_text(std::string_view raw);

// fold_text cut to the field widths, without a trailing blank.
std::string fold_place(std::string_view raw);
std::string fold_region(std::string_view raw);
std::string fold_zip(std::string_view raw);              // first five characters
std::string fold_canadian_postal(std::string_view raw);  // without its blank, six characters
std::string fold_call_sign(std::string_view raw);        // folded, blanks removed
// Any stored postal code, folded again on reading: fold_text cut to six
// characters, blanks kept (a US ZIP field may hold a foreign code).
std::string fold_stored_postal(std::string_view raw);

}  // namespace hl
