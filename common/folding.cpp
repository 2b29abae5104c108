// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/folding.h"

#include <array>
#include <cstdint>

namespace hl {

namespace {

// U+00C0 to U+00FF, upper and lower case alike.
constexpr std::array<const char*, 32> kLatin1Letters = {"A", "A", "A", "A", "A", "A", "AE", "C", "E",  "E", "E",
                                                        "E", "I", "I", "I", "I", "D", "N",  "O", "O",  "O", "O",
                                                        "O", "",  "O", "U", "U", "U", "U",  "Y", "TH", "SS"};

// U+0100 to U+017F as runs of code points sharing one base letter.
struct Run {
  int count;
  const char* ascii;
};
constexpr Run kLatinExtendedA[] = {{6, "A"}, {8, "C"},  {4, "D"},  {10, "E"}, {8, "G"}, {4, "H"},  {10, "I"}, {2, "IJ"},
                                   {2, "J"}, {3, "K"},  {10, "L"}, {9, "N"},  {6, "O"}, {2, "OE"}, {6, "R"},  {8, "S"},
                                   {6, "T"}, {12, "U"}, {2, "W"},  {3, "Y"},  {6, "Z"}, {1, "S"}};

// Walks the runs, subtracting each count until the offset falls inside one. U+0141 starts at
// offset 65, has 8 left on reaching the run of ten, and gives "L".
const char* latin_extended_a(char32_t cp) {
  int offset = static_cast<int>(cp - 0x100);
  for (const Run& r : kLatinExtendedA) {
    if (offset < r.count) return r.ascii;
    offset -= r.count;
  }
  return "";
}

// The ASCII form of a code point above 7Fh; "" when it has none.
const char* transliterate(char32_t cp) {
  if (cp >= 0xC0 && cp <= 0xFF) {
    if (cp == 0xF7) return "";   // division sign
    if (cp == 0xFF) return "Y";  // y with diaeresis
    return kLatin1Letters[(cp - 0xC0) % 32];
  }
  if (cp >= 0x100 && cp <= 0x17F) return latin_extended_a(cp);
  switch (cp) {
    case 0xA0:
    case 0x2002:
    case 0x2003:
    case 0x2004:
    case 0x2005:
    case 0x2006:
    case 0x2007:
    case 0x2008:
    case 0x2009:
    case 0x200A:
      return " ";
    case 0x2018:
    case 0x2019:
    case 0x201A:
    case 0x2032:
      return "'";
    case 0x201C:
    case 0x201D:
    case 0x201E:
      return "\"";
    case 0x2010:
    case 0x2011:
    case 0x2012:
    case 0x2013:
    case 0x2014:
    case 0x2212:
      return "-";
    default:
      return "";
  }
}

// Decodes one UTF-8 sequence at text[i]; false when there is none, so the
// byte is read as Latin-1.
bool decode_utf8(std::string_view text, std::size_t i, char32_t& cp, std::size_t& length) {
  auto b = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  std::uint8_t lead = b(i);
  std::size_t n;
  char32_t min;
  // C0 and C1 could only start overlong forms and F5 upwards lies beyond Unicode, so neither
  // counts as a lead byte.
  if (lead >= 0xC2 && lead <= 0xDF) n = 2, cp = lead & 0x1F, min = 0x80;
  else if (lead >= 0xE0 && lead <= 0xEF) n = 3, cp = lead & 0x0F, min = 0x800;
  else if (lead >= 0xF0 && lead <= 0xF4) n = 4, cp = lead & 0x07, min = 0x10000;
  else return false;
  if (i + n > text.size()) return false;
  for (std::size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return false;
    // Each continuation byte adds six bits: C3 89 gives 3, then 3 * 64 + 9 = C9h.
    cp = cp << 6 | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, values past the Unicode range and surrogates, which are not
  // characters.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  length = n;
  return true;
}

// Blanks are stripped after the cut because the cut can expose one: "SAINT LOUIS" at width 6
// becomes "SAINT".
std::string cut(std::string text, std::size_t width) {
  if (text.size() > width) text.resize(width);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

std::string fold_text(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  // The comma becomes a blank before the blank test, so "A, B" yields a single blank between the
  // letters.
  auto put = [&](char c) {
    if (c == ',') c = ' ';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 0x20 || c > 0x7E) return;  // control characters, DEL
    if (c == ' ' && (out.empty() || out.back() == ' ')) return;
    out += c;
  };
  for (std::size_t i = 0; i < raw.size();) {
    auto byte = static_cast<std::uint8_t>(raw[i]);
    if (byte < 0x80) {
      put(static_cast<char>(byte));
      ++i;
      continue;
    }
    char32_t cp;
    std::size_t length;
    // A failed decode may leave a partial value in cp and no length, so both are set here. A lone
    // byte E9 is thus read as Latin-1 and becomes "E".
    if (!decode_utf8(raw, i, cp, length)) cp = byte, length = 1;
    for (const char* p = transliterate(cp); *p; ++p) put(*p);
    i += length;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string fold_place(std::string_view raw) { return cut(fold_text(raw), kPlaceLength); }
std::string fold_region(std::string_view raw) { return cut(fold_text(raw), kRegionLength); }
std::string fold_zip(std::string_view raw) { return cut(fold_text(raw), kZipLength); }

std::string fold_stored_postal(std::string_view raw) { return cut(fold_text(raw), kCanadianPostalLength); }

// Blanks go before the cut: "k1a 0b1" becomes "K1A0B1", while cutting first would lose the last
// character.
std::string fold_canadian_postal(std::string_view raw) {
  std::string s;
  for (char c : fold_text(raw))
    if (c != ' ') s += c;
  return cut(s, kCanadianPostalLength);
}

std::string fold_call_sign(std::string_view raw) {
  std::string s;
  for (char c : fold_text(raw))
    if (c != ' ') s += c;
  return s;
}

}  // namespace hl
