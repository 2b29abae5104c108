// SPDX-License-Identifier: GPL-3.0-or-later
// Text helpers shared by both programs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace hl {

// " 1234" for zero or more, "-12" for negatives; no trailing blank.
std::string signed_decimal(long long n);

// A blank, the decimal digits and a blank (" 12 "), as the report and
// dialog texts write their counts.
std::string spaced_decimal(long long n);

// The numeric value of a text as a whole number: blanks, tabs and line
// feeds are ignored, then the longest leading decimal number is read (sign,
// digits, point, digits) and rounded to the nearest; "&H" starts hexadecimal
// digits. 0 when nothing reads as a number; saturates at the 64-bit range
// instead of overflowing.
long long whole_value(std::string_view text);

// True when the value that whole_value reads lies outside the 32-bit signed range.
bool whole_value_exceeds_32_bits(std::string_view text);

std::string to_upper(std::string_view text);  // a-z only; other bytes kept
bool has_prefix(std::string_view text, std::string_view prefix);
bool equals_ignoring_case(std::string_view a, std::string_view b);

std::string trim_blanks(std::string_view text);  // blanks at both ends
std::string trim_left_blanks(std::string_view text);
std::string trim_right_blanks(std::string_view text);

// Pads with blanks on the right and cuts to exactly width characters.
std::string pad_to(std::string_view text, std::size_t width);

}  // namespace hl
