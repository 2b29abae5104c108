// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/bounded_lines.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace hl {
namespace {

// What a reader of whole lines would make of the bytes: each line without
// its LF and the CR before it (or a CR that ends the bytes), and whether it
// ended with a LF.
struct Line {
  std::string text;
  bool ended;
  bool operator==(const Line& o) const { return text == o.text && ended == o.ended; }
};

std::vector<Line> whole_lines(const std::string& bytes) {
  std::vector<Line> lines;
  for (std::size_t at = 0; at < bytes.size();) {
    std::size_t lf = bytes.find('\n', at);
    bool ended = lf != std::string::npos;
    std::string text = bytes.substr(at, (ended ? lf : bytes.size()) - at);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    lines.push_back({text, ended});
    at = ended ? lf + 1 : bytes.size();
  }
  return lines;
}

// Bytes handed out in fills of at most `most` bytes, some shorter.
BoundedLines::Fill fills_of(const std::string& bytes, std::size_t most, std::mt19937& rng, int* fills = nullptr) {
  auto at = std::make_shared<std::size_t>(0);
  return [&bytes, most, &rng, at, fills](char* into, std::size_t room) {
    if (fills) ++*fills;
    std::size_t n = std::min({room, most, bytes.size() - *at});
    if (n > 1 && rng() % 3 == 0) n = 1 + rng() % n;
    bytes.copy(into, n, *at);
    *at += n;
    return n;
  };
}

// Every line comes out as a whole-line reader gives it, a long one as its
// head and then its rest, whatever the fills and wherever a CR LF falls.
TEST(BoundedLines, GivesWholeLinesOrHeadAndRestAcrossEveryFill) {
  std::mt19937 rng(15);
  const char alphabet[] = {'a', 'b', '\r', '\n', '\r', 'c'};
  for (int round = 0; round < 3000; ++round) {
    std::string bytes;
    std::size_t size = rng() % 60;
    for (std::size_t i = 0; i < size; ++i) bytes += alphabet[rng() % sizeof alphabet];
    std::size_t longest = 1 + rng() % 8, piece = 1 + rng() % 9;
    SCOPED_TRACE(testing::Message() << "round " << round << " longest " << longest << " piece " << piece);
    BoundedLines lines(fills_of(bytes, piece, rng), longest, piece);
    bool take_rest = rng() % 2;
    std::vector<Line> got;
    std::string_view line;
    while (lines.next(line)) {
      std::string text(line);
      EXPECT_LE(text.size(), longest);
      if (lines.cut()) {
        EXPECT_EQ(text.size(), longest);
        if (take_rest) {
          std::string_view piece_of_rest;
          while (lines.rest(piece_of_rest)) {
            EXPECT_FALSE(piece_of_rest.empty());
            text += piece_of_rest;
          }
        }
      }
      // Whether a cut line ended is known once its rest is read.
      got.push_back({text, lines.cut() && !take_rest ? false : lines.ended()});
    }
    std::vector<Line> want = whole_lines(bytes);
    if (!take_rest)
      for (Line& l : want)
        if (l.text.size() > longest) l.text.resize(longest), l.ended = false;
    ASSERT_EQ(got.size(), want.size()) << bytes;
    for (std::size_t i = 0; i < want.size(); ++i)
      EXPECT_TRUE(got[i] == want[i]) << "line " << i << ": [" << got[i].text << "] " << got[i].ended << " want ["
                                     << want[i].text << "] " << want[i].ended;
  }
}

// A line of any length is searched once and held in a buffer of the bound:
// the fills stay pieces, their number grows with the bytes, not faster.
TEST(BoundedLines, ALongLineIsReadOnceInPieces) {
  std::mt19937 rng(1);
  const std::size_t longest = 100, piece = 64;
  std::string bytes = std::string(100000, 'x') + "\r\nnext\r\n";
  int fills = 0;
  BoundedLines lines(fills_of(bytes, piece, rng, &fills), longest, piece);
  std::string_view line;
  ASSERT_TRUE(lines.next(line));
  EXPECT_TRUE(lines.cut());
  EXPECT_EQ(line, std::string(longest, 'x'));
  ASSERT_TRUE(lines.next(line));
  EXPECT_FALSE(lines.cut());
  EXPECT_EQ(line, "next");
  EXPECT_FALSE(lines.next(line));
  EXPECT_EQ(lines.consumed(), static_cast<long long>(bytes.size()));
  // Random fills give a piece or less each: at most every byte once and the end.
  EXPECT_LE(fills, static_cast<int>(bytes.size()) + 1);
  EXPECT_GE(fills, static_cast<int>(bytes.size() / piece));
}

TEST(BoundedLines, UpcomingShowsTheNextLineStartWithoutTakingIt) {
  std::mt19937 rng(2);
  std::string bytes = "ab\n\x1a\r\n";
  BoundedLines lines(fills_of(bytes, 2, rng), 10, 2);
  std::string_view line;
  ASSERT_FALSE(lines.upcoming().empty());
  EXPECT_EQ(lines.upcoming().front(), 'a');
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "ab");
  ASSERT_FALSE(lines.upcoming().empty());
  EXPECT_EQ(lines.upcoming().front(), '\x1a');
  ASSERT_TRUE(lines.next(line));
  EXPECT_EQ(line, "\x1a");
  EXPECT_TRUE(lines.upcoming().empty());
  EXPECT_FALSE(lines.next(line));
}

}  // namespace
}  // namespace hl
