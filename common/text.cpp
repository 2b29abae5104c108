// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/text.h"

#include <cmath>
#include <limits>

namespace hl {

// Turns whole numbers into text and text into whole numbers, and compares, trims and pads strings
// byte by byte. Reading a number takes two stages: parse drops the ignored characters and records
// sign, magnitude and rounding, then whole_value rounds and clamps that to the signed 64-bit
// range. The 32-bit check builds on both. Case folding touches a to z only, so it does not depend
// on the locale. Nothing is kept between calls.
std::string signed_decimal(long long n) {
  if (n < 0) return std::to_string(n);
  return " " + std::to_string(n);
}

std::string spaced_decimal(long long n) { return signed_decimal(n) + " "; }

namespace {

struct ParsedNumber {
  bool negative = false;
  bool overflow = false;         // the whole part did not fit in 64 bits
  unsigned long long whole = 0;  // saturated
  double value = 0.0;
  bool round_up = false;  // fraction is .5 or more
};

// The characters go wherever they stand, also between digits: "1 234" reads as 1234 and "- 5" as
// -5. A carriage return stays and ends the number.
std::string without_ignored(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text)
    if (c != ' ' && c != '\t' && c != '\n') s += c;
  return s;
}

ParsedNumber parse(std::string_view text) {
  ParsedNumber p;
  std::string s = without_ignored(text);
  std::size_t i = 0;
  constexpr unsigned long long kMax = std::numeric_limits<unsigned long long>::max();
  // The prefix must come first: "&H1F" gives 31, but in "-&H1F" the sign is taken as decimal, no
  // digit follows and the result is 0.
  if (s.size() >= 2 && s[0] == '&' && (s[1] == 'H' || s[1] == 'h')) {
    for (i = 2; i < s.size(); ++i) {
      char c = s[i];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else break;
      // Above this bound a shift by one hex digit would lose the top bits. Once whole is kMax the
      // test holds for each further digit, so it stays saturated.
      if (p.whole > (kMax >> 4)) {
        p.overflow = true;
        p.whole = kMax;
      } else p.whole = p.whole * 16 + d;
      p.value = p.value * 16 + d;
    }
    return p;
  }
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    p.negative = s[i] == '-';
    ++i;
  }
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    unsigned d = s[i] - '0';
    // Tests before multiplying, as unsigned arithmetic would wrap unnoticed. After
    // 1844674407370955161 a digit 5 still fits and gives exactly kMax; a 6 overflows.
    if (p.whole > (kMax - d) / 10) {
      p.overflow = true;
      p.whole = kMax;
    } else if (!p.overflow) p.whole = p.whole * 10 + d;
    p.value = p.value * 10 + d;
  }
  if (i < s.size() && s[i] == '.') {
    ++i;
    double scale = 0.1;
    bool first = true;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
      // The first fraction digit alone decides: "2.49" does not round up, "2.5" does.
      if (first) p.round_up = s[i] >= '5';
      first = false;
      p.value += (s[i] - '0') * scale;
      scale /= 10;
    }
  }
  if (p.negative) p.value = -p.value;
  return p;
}

}  // namespace

long long whole_value(std::string_view text) {
  ParsedNumber p = parse(text);
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  unsigned long long magnitude = p.whole;
  // Rounding works on the magnitude, so halves move away from zero: "-2.5" gives -3. The bound
  // keeps a saturated magnitude from wrapping to 0.
  if (p.round_up && magnitude < std::numeric_limits<unsigned long long>::max()) ++magnitude;
  if (p.negative) {
    if (p.overflow || magnitude > static_cast<unsigned long long>(kMax) + 1) return kMin;
    // The negative range reaches one further than the positive one. This magnitude has no positive
    // long long to negate, so it is answered before the cast below.
    if (magnitude == static_cast<unsigned long long>(kMax) + 1) return kMin;
    return -static_cast<long long>(magnitude);
  }
  if (p.overflow || magnitude > static_cast<unsigned long long>(kMax)) return kMax;
  return static_cast<long long>(magnitude);
}

bool whole_value_exceeds_32_bits(std::string_view text) {
  ParsedNumber p = parse(text);
  if (p.overflow) return true;
  // The value is judged after rounding: "2147483647.4" is within range, "2147483647.5" is not.
  long long v = whole_value(text);
  return v > std::numeric_limits<std::int32_t>::max() || v < std::numeric_limits<std::int32_t>::min();
}

std::string to_upper(std::string_view text) {
  std::string s(text);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

// substr stops at the end of text, so a text shorter than the prefix simply compares unequal; an
// empty prefix matches everything.
bool has_prefix(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

std::string trim_left_blanks(std::string_view text) {
  std::size_t b = text.find_first_not_of(' ');
  return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string trim_right_blanks(std::string_view text) {
  std::size_t e = text.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string trim_blanks(std::string_view text) { return trim_right_blanks(trim_left_blanks(text)); }

std::string pad_to(std::string_view text, std::size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace hl
