// SPDX-License-Identifier: GPL-3.0-or-later
// The H-lookup line: one station per CR LF-ended line, the call sign padded
// to 12 characters, the hierarchical address, an optional location comment
// in braces and a YYMMDD date stamp as the last six characters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace hl {

// The station's H-lookup file, where nothing else names it.
inline constexpr const char* kLookupFile = "HLOOKUP.QX";
inline constexpr std::size_t kCallFieldWidth = 12;
// The key of a station: entries whose first seven characters are the same
// are one station's (a routing line's call is cut or padded to it).
inline constexpr std::size_t kStationKeyWidth = 7;
inline constexpr std::size_t kStampWidth = 6;
inline constexpr const char* kLineEnd = "\r\n";

// The call sign followed by ten blanks, cut to 12 characters.
std::string call_field(std::string_view call_sign);

// " " + stamp, or " { " + location + " } " + stamp when there is a location.
std::string entry_tail(std::string_view location, std::string_view stamp);

// The location text of an entry's line: what stands between its first " { "
// and its last " } ", when both are there in that order and it holds no
// control character; empty otherwise.
std::string location_in_line(std::string_view line);

// call field + address + entry tail, without the line end.
std::string entry_line(std::string_view call_sign, std::string_view address, std::string_view location,
                       std::string_view stamp);

// A date stamp read with the two-digit-year window (80-99: 1980-1999,
// 00-79: 2000-2079): YYYYMMDD when the six characters are digits forming a
// real calendar date, nothing otherwise.
std::optional<int> stamp_date(std::string_view six);

// A stamp's numeric value (940512, or 512 for 000512) read as stamp_date
// reads its six digits; nothing when it is no real date.
std::optional<int> full_date_of(long long yymmdd_value);

// The last six characters of a line are a valid stamp and a blank stands
// before them: the line is dated, and its stamp starts at position
// size() - 6 (0-based).
bool line_is_dated(std::string_view line);

}  // namespace hl
