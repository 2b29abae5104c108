// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/callsign_service.h"

#include <gtest/gtest.h>

#include "tests/support/scripted_service.h"

namespace hl {
namespace {

using test::Exchange;
using test::reply_one;
using test::ScriptedService;
using Bytes = std::vector<std::uint8_t>;

using hl::test::request_one;
using hl::test::request_two;

// Scripts the answers of a call sign service and checks the one line of location text that
// lookup_location builds from them. The tests queue exchanges in the order the lookup must make
// them: the presence check queued here, then request one for the call sign, then for some replies
// request two for the postal code. An exchange holds the number passed in, the request bytes, the
// number handed back and the reply bytes. The high byte of the number passed in is the multiplex
// id, so id 99h asks with 9900h and a present service answers 9901h.
void expect_present(ScriptedService& s, std::uint16_t id = 0x99) {
  s.expect({static_cast<std::uint16_t>(id << 8), {}, static_cast<std::uint16_t>(id << 8 | 1), {}});
}

// The three exchanges are presence, call sign and postal code. FFh in the first byte of the last
// reply means no answer, so the text is just place, region and code; left() at 0 shows that the
// postal query was made all the same.
TEST(LookupLocation, RequestOneBytesAndTheBostonExample) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, request_one("N0XYZ"), 0x9901, reply_one("N0XYZ", "BOSTON", "MA", "02101")});
  Bytes unanswered(100, ' ');
  unanswered[0] = 0xFF;
  s.expect({0x9901, request_two("02101"), 0x9901, unanswered});
  EXPECT_EQ(lookup_location("N0XYZ", s, std::nullopt), "BOSTON MA 02101");
  EXPECT_EQ(s.left(), 0u);
}

// Each such byte becomes one blank and runs are not merged: the comma and the CR give the two
// blanks before NY. Place and region each add a joining blank as well, hence the two at the end
// although the code is empty.
TEST(LookupLocation, ControlBytesAndCommasOfAReplyBecomeBlanks) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, request_one("N0XYZ"), 0x9901, reply_one("N0XYZ", "NEW\x04YORK,\rNY\x7F", "Q\n", "")});
  EXPECT_EQ(lookup_location("N0XYZ", s, std::nullopt), "NEW YORK  NY  Q  ");
}

// Both trailing blanks go out in the request, yet the echo with its leading blank still matches.
// An empty place adds no joining blank, so the text starts at MA.
TEST(LookupLocation, CallSignIsSentAsPassedAndComparedTrimmed) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, request_one("N0XYZ  "), 0x9901, reply_one(" N0XYZ", "", "MA", "")});
  EXPECT_EQ(lookup_location("N0XYZ  ", s, std::nullopt), "MA ");
}

// The low byte of the answer must be exactly 01h. The high byte does not matter, so 0101h counts
// as present and 99FFh does not.
TEST(LookupLocation, InstallationCheckDecidesPresence) {
  struct Case {
    std::uint16_t answer;
    bool present;
  } cases[] = {{0x9901, true}, {0x0101, true}, {0x9900, false}, {0x0001, false}, {0x99FF, false}, {0x9902, false}};
  for (const auto& c : cases) {
    ScriptedService s;
    s.expect({0x9900, {}, c.answer, {}});
    if (c.present) s.expect({0x9901, {}, 0x9901, reply_one("K1ABC", "", "", "")});
    lookup_location("K1ABC", s, std::nullopt);
    EXPECT_EQ(s.calls(), c.present ? 2u : 1u) << std::hex << c.answer;
  }
}

// A number, decimal or &H hex, is taken when it fits a nonzero byte: 192.4 gives 192, which is
// C0h. 0, -5, 300 and plain text fall back to 99h.
TEST(LookupLocation, SamapiSelectsTheMultiplexId) {
  struct Case {
    std::optional<std::string> samapi;
    std::uint8_t id;
  } cases[] = {{std::nullopt, 0x99}, {"", 0x99},     {"abc", 0x99},  {"0", 0x99},     {"-5", 0x99},
               {"153", 0x99},        {"&H99", 0x99}, {"&HC0", 0xC0}, {"192.4", 0xC0}, {"300", 0x99}};
  for (const auto& c : cases) EXPECT_EQ(multiplex_id(c.samapi), c.id) << c.samapi.value_or("(absent)");
  ScriptedService s;
  // The low byte 00h means absent, so the lookup ends after this one check, which already goes out
  // under id C0h.
  s.expect({0xC000, {}, 0xC000, {}});
  EXPECT_EQ(lookup_location("K1ABC", s, std::string("&HC0")), "");
}

TEST(LookupLocation, EchoThatDiffersGivesNothingAndLowerCaseRepliesAreUpperCased) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, {}, 0x9901, reply_one("N0XYY", "BOSTON", "MA", "")});
  EXPECT_EQ(lookup_location("N0XYZ", s, std::nullopt), "");

  ScriptedService lower;
  expect_present(lower);
  lower.expect({0x9901, {}, 0x9901, reply_one("n0xyz", "boston", "ma", "")});
  EXPECT_EQ(lookup_location("N0XYZ", lower, std::nullopt), "BOSTON MA ");
}

TEST(LookupLocation, SevenCharacterCallCanNeverMatchTheSixByteEcho) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, request_one("N0XYZAB"), 0x9901, reply_one("N0XYZAB", "BOSTON", "MA", "02101")});
  EXPECT_EQ(lookup_location("N0XYZAB", s, std::nullopt), "");
}

// The place takes 21 bytes from 120, the region starts at 141 and the code at 144. A place without
// a 00h inside its field is dropped whole, neither cut nor read on into the region.
TEST(LookupLocation, FieldsWithoutTerminatorOrWithTerminatorFirstAreEmpty) {
  Bytes r = reply_one("N0XYZ", "", "", "123");
  for (int i = 0; i < 21; ++i) r[120 + i] = 'P';  // a full place field, no 00h
  r[141] = 0;                                     // region terminator first
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, {}, 0x9901, r});
  EXPECT_EQ(lookup_location("N0XYZ", s, std::nullopt), "123");  // short code: no postal query
}

TEST(LookupLocation, CanadianCallUsesTheSevenByteFieldAndNoPostalQuery) {
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, {}, 0x9901, reply_one("VE3ABC", "TORONTO", "ON", "M5V3L9")});
  EXPECT_EQ(lookup_location("VE3ABC", s, std::nullopt), "TORONTO ON M5V3L9");
  EXPECT_EQ(s.left(), 0u);

  // Six characters and their 00h fit the seven bytes, as above. The seven of "M5V 3L9" leave no
  // terminator, so the code reads as empty and the region's joining blank ends the text.
  Bytes r = reply_one("VE3ABC", "TORONTO", "ON", "");
  const char seven[] = "M5V 3L9";
  for (int i = 0; i < 7; ++i) r[144 + i] = static_cast<std::uint8_t>(seven[i]);  // no room for 00h
  ScriptedService full;
  expect_present(full);
  full.expect({0x9901, {}, 0x9901, r});
  EXPECT_EQ(lookup_location("VE3ABC", full, std::nullopt), "TORONTO ON ");
}

TEST(LookupLocation, AnsweredPostalQueryAddsItsTextWithTheTerminatorBlanked) {
  Bytes answer(100, ' ');
  answer[0] = 0;
  // The text proper starts at byte 4 and the asterisk ends it. The loop stops before the literal's
  // own 00h, so the bytes after the asterisk stay blank.
  const char text[] = "xxxxSUFFOLK CO*";
  for (std::size_t i = 0; i + 1 < sizeof text; ++i) answer[i] = static_cast<std::uint8_t>(text[i]);
  // The copy put an x here; 0 marks the query as answered.
  answer[0] = 0;
  ScriptedService s;
  expect_present(s);
  s.expect({0x9901, {}, 0x9901, reply_one("N0XYZ", "BOSTON", "MA", "02101")});
  s.expect({0x9901, request_two("02101"), 0x9901, answer});
  EXPECT_EQ(lookup_location("N0XYZ", s, std::nullopt), "BOSTON MA SUFFOLK CO 02101");

  // An answer of blanks adds nothing, not even a joining blank of its own.
  Bytes nothing(100, ' ');
  nothing[0] = 0;
  ScriptedService empty;
  expect_present(empty);
  empty.expect({0x9901, {}, 0x9901, reply_one("N0XYZ", "BOSTON", "MA", "02101")});
  empty.expect({0x9901, {}, 0x9901, nothing});
  EXPECT_EQ(lookup_location("N0XYZ", empty, std::nullopt), "BOSTON MA 02101");
}

TEST(LookupLocation, AbsentServiceGivesNothing) {
  AbsentService absent;
  EXPECT_EQ(lookup_location("N0XYZ", absent, std::nullopt), "");
}

}  // namespace
}  // namespace hl
