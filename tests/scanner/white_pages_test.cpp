// SPDX-License-Identifier: GPL-3.0-or-later
// The white-pages update lines and messages: what each location gives as
// postal code and place, which entries the readers cannot take, how the
// messages are cut, and that FBB, BPQ and JNOS each read back exactly the
// entries written.
#include "scanner/white_pages.h"

#include <gtest/gtest.h>

#include <random>

#include "tests/scanner/white_pages_readers.h"

namespace hl {
namespace {

using test::WpRecord;

// The R: line takes its date and hour from here, 270102/1605Z, and the date is also the default
// stamp of entry(), so most expected lines carry one date.
const DateTime kUtc{2027, 1, 2, 16, 5, 0};

// The first text goes between SP and the < of the head, the second after it. The station's own
// entry is stamped a day before kUtc, so a routing line dated 270102 shows that the clock is used
// and not that stamp.
WhitePagesSender sender() { return {"WP @ N0NBR", "N0SYS", {"N0SYS", ".#NCA.CA.USA.NA", "", "270101"}, kUtc}; }

// Without a location, postal code and place are both written as a question mark. The default stamp
// is a valid one, so a test of the date has to pass its own.
WhitePagesEntry entry(const std::string& call, const std::string& address, const std::string& location = "",
                      const std::string& stamp = "270102") {
  return {call, address, location, stamp};
}

// What every reader should take for an entry given postal code and place.
WpRecord record(const WhitePagesEntry& e, const std::string& zip, const std::string& place) {
  // The year comes from the first two digits, 27 giving 2027, so the entry needs a stamp:
  // std::stoi throws on an empty one. Call and address are joined as they stand, while
  // white_pages_line writes them in capitals, so an entry passed here must already be in capitals
  // to match.
  return {e.stamp, 2000 + std::stoi(e.stamp.substr(0, 2)), e.call, "I", e.call + e.address, zip, "?", place};
}

// Each reader's view of what was written, against the records expected.
void expect_every_reader_takes(const std::string& file, const std::vector<WpRecord>& want) {
  // Whole vectors are compared, so a lost, doubled or reordered entry fails as well as a wrong
  // field. The EXPECT form lets the other two readers still report when one disagrees.
  EXPECT_EQ(test::fbb_reads(file), want) << "FBB";
  EXPECT_EQ(test::bpq_reads(file), want) << "BPQ";
  std::vector<WpRecord> jnos = want;
  for (WpRecord& r : jnos) r.year = 0;  // JNOS keeps the date as text
  EXPECT_EQ(test::jnos_reads(file), jnos) << "JNOS";
}

// A last word such as 02101 is taken off as postal code and the rest stays as place. In M5V 3 the
// two parts are joined to M5V3, but in BOSTON 1 09001 the 1 stays in the place. For the cut,
// LLANFAIRPWLL GWYNGYLL is 21 characters and the next word would make it 34, so it ends there; a
// single word of 34 has no earlier end and is cut at 30.
TEST(WhitePagesLocation, PostalCodeAndPlaceOfEachLocationForm) {
  const struct {
    const char* location;
    const char* postal;
    const char* place;
  } cases[] = {
      // As the callbook gives them: place, region, postal code.
      {"BOSTON MA 02101", "02101", "BOSTON MA"},
      {"OTTAWA ON K1A0B1", "K1A0B1", "OTTAWA ON"},
      {"BOSTON MA 021", "021", "BOSTON MA"},
      {"SPRINGFIELD IL ", "?", "SPRINGFIELD IL"},
      {"MA 02101", "02101", "MA"},
      {"02101", "02101", "?"},
      {"BOSTON 02101", "02101", "BOSTON"},
      // A foreign code in a US ZIP field keeps its blank in the callbook.
      {"TORONTO ON M5V 3", "M5V3", "TORONTO ON"},
      // The service's postal-code text stands between region and code.
      {"BOSTON MA Suffolk 02101", "02101", "BOSTON MA Suffolk"},
      // A place from a routing line holds no digit.
      {"JOURE", "?", "JOURE"},
      {"RACINE WI", "?", "RACINE WI"},
      {"ST. JOHN'S", "?", "ST. JOHN'S"},
      {"", "?", "?"},
      {"   ", "?", "?"},
      // What is no postal code stays in the place.
      {"BOSTON MA 02101-1234", "?", "BOSTON MA 02101-1234"},
      {"BOSTON MA 123456789", "?", "BOSTON MA 123456789"},
      {"BOSTON 1 09001", "09001", "BOSTON 1"},
      // Runs of blanks and bytes that are no printable ASCII are one blank.
      {"  NEW   YORK\tNY  10001 ", "10001", "NEW YORK NY"},
      {"K\xD6LN 50667", "50667", "K LN"},
      // The place is cut after a word within 30 characters, or cut short.
      {"LLANFAIRPWLL GWYNGYLL GOGERYCHWYRN ANGLESEY 12345", "12345", "LLANFAIRPWLL GWYNGYLL"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGH XY 12345", "12345", "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD"},
      {"ABCDEFGHIJ KLMNOPQRST UVWXYZAB 1", "1", "ABCDEFGHIJ KLMNOPQRST UVWXYZAB"},
      {"ABCDEFGHIJ KLMNOPQRST UVWXYZABC 1", "1", "ABCDEFGHIJ KLMNOPQRST"},
  };
  for (const auto& c : cases) {
    // The location stands in brackets in the messages below, so that leading and trailing blanks
    // show when a case fails.
    PostalAndPlace got = postal_and_place(c.location);
    EXPECT_EQ(got.postal, c.postal) << "[" << c.location << "]";
    EXPECT_EQ(got.place, c.place) << "[" << c.location << "]";
    // The limits are checked on each row besides the expected text, so a new row with a too long
    // expectation cannot pass unnoticed.
    EXPECT_LE(got.place.size(), kWhitePagesPlaceLimit);
    EXPECT_LE(got.postal.size(), kWhitePagesPostalLimit);
  }
}

// The limits are tried from both sides: calls of 3 and 6 characters pass, 2 and 7 do not; 40
// characters of call and address pass, 41 do not; stamp 000101 passes, 941231 does not. A stamp
// with month 13 counts as no stamp at all.
TEST(WhitePagesLine, EntriesTheReadersCannotTakeAreLeftOutWithTheReason) {
  const std::string address40 = "." + std::string(34, 'A');  // with N0ABC: 40 characters
  // A huge address is quoted by its first 80 characters.
  const std::string huge_reason = "N0ABC." + std::string(74, 'B') + "... is 9006 characters, over 40";
  const struct {
    WhitePagesEntry entry;
    // This is a bare pointer, and one row points into huge_reason, so that string has to be
    // declared before the table and live as long as it.
    const char* reason;  // empty: the line is written
  } cases[] = {
      {entry("N0ABC", ".#A.B"), ""},
      {entry("K1A", ".#A.B"), ""},
      {entry("N0ABCD", ".#A.B"), ""},
      {entry("n0abc", ".#a.b"), ""},
      {entry("N0ABC", address40), ""},
      {entry("N0", ".#A.B"), "the call sign is not 3 to 6 characters long"},
      {entry("N0ABCDE", ".#A.B"), "the call sign is not 3 to 6 characters long"},
      {entry("N0-1", ".#A.B"), "the call sign holds other characters than letters and digits"},
      {entry("SYSOP", ".#A.B"), "BPQ passes over a call sign beginning SYSOP"},
      {entry("SMTP1", ".#A.B"), "BPQ passes over a call sign beginning SMTP"},
      {entry("RMS", ".#A.B"), "BPQ passes over a call sign beginning RMS"},
      {entry("N0ABC", address40 + "A"), "N0ABC.AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA is 41 characters, over 40"},
      {entry("N0ABC", "." + std::string(9000, 'B')), huge_reason.c_str()},
      {entry("N0ABC", ".#A.B", "", ""), "the entry has no date stamp"},
      {entry("N0ABC", ".#A.B", "", "271301"), "the entry has no date stamp"},
      {entry("N0ABC", ".#A.B", "", "941231"), "its stamp 941231 is before 2000, which BPQ would read as 2094"},
      {entry("N0ABC", ".#A.B", "", "000101"), ""},
  };
  for (const auto& c : cases) {
    // A new string for each case keeps the reason of a refused entry from showing up under the
    // next one that is written.
    std::string reason;
    std::optional<std::string> line = white_pages_line(c.entry, reason);
    EXPECT_EQ(reason, c.reason) << c.entry.call << c.entry.address;
    // Line and reason exclude each other: a caller gets a line with an empty reason, or no line
    // and a text saying why.
    EXPECT_EQ(line.has_value(), std::string(c.reason).empty()) << c.entry.call << c.entry.address;
  }
}

TEST(WhitePagesLine, LineOfAnEntryInTheFormEveryReaderTakes) {
  std::string reason;
  // The result is an optional compared directly with the text, so a refused entry fails the
  // comparison and nothing is dereferenced.
  EXPECT_EQ(white_pages_line(entry("N0ABC", ".#NCA.CA.USA.NA", "BOSTON MA 02101", "270102"), reason),
            "On 270102 N0ABC/I @ N0ABC.#NCA.CA.USA.NA zip 02101 ? BOSTON MA");
  // Call and address given in small letters come out in capitals. Of the two question marks, the
  // first is the unknown postal code and the second a field that stays a question mark even when
  // the code is known.
  EXPECT_EQ(white_pages_line(entry("pd0lpm", ".#fr.nld.eu", "SNEEK", "261130"), reason),
            "On 261130 PD0LPM/I @ PD0LPM.#FR.NLD.EU zip ? ? SNEEK");
  EXPECT_EQ(white_pages_line(entry("N0XYZ", ".#A.B"), reason), "On 270102 N0XYZ/I @ N0XYZ.#A.B zip ? ? ?");
}

// With all fields at their longest the line is 107 characters: 10 for On and the date, 8 for
// VE3ABC/I, 3 for the @ and its blanks, 40 for the address, 5 for zip, 8 for the code, 3 for the
// question mark and 30 for the place.
TEST(WhitePagesLine, LongestEntryKeepsWithinEveryLimit) {
  // Six-character call, CALL.ADDRESS of 40, postal code of 8, place of 30.
  WhitePagesEntry e = entry("VE3ABC", "." + std::string(33, 'X'), std::string(30, 'P') + " 1234567A");
  WhitePagesMessages m = white_pages_messages(sender(), {e});
  ASSERT_EQ(m.entries, 1);
  // The search is case-sensitive and no header line holds this text, so it finds the entry line.
  // The cut at the CR leaves the line end out of the length.
  std::size_t at = m.bytes.find("On ");
  std::string line = m.bytes.substr(at, m.bytes.find('\r', at) - at);
  EXPECT_LE(line.size(), kWhitePagesLineLimit);
  expect_every_reader_takes(m.bytes, {record(e, "1234567A", std::string(30, 'P'))});
}

TEST(WhitePagesMessages, MessageInTheSendFormOfTheImport) {
  WhitePagesMessages m = white_pages_messages(
      sender(), {entry("N0ABC", ".#NCA.CA.USA.NA", "BOSTON MA 02101"), entry("PD0LPM", ".#FR.NLD.EU", "SNEEK")});
  EXPECT_EQ(m.bytes,
            "SP WP @ N0NBR < N0SYS\r\n"
            "WP Update\r\n"
            "R:270102/1605Z @:N0SYS.#NCA.CA.USA.NA\r\n"
            "On 270102 N0ABC/I @ N0ABC.#NCA.CA.USA.NA zip 02101 ? BOSTON MA\r\n"
            "On 270102 PD0LPM/I @ PD0LPM.#FR.NLD.EU zip ? ? SNEEK\r\n"
            "/EX\r\n");
  EXPECT_EQ(m.messages, 1);
  EXPECT_EQ(m.entries, 2);
  EXPECT_TRUE(m.left_out.empty());
}

TEST(WhitePagesMessages, NoEntryToGiveWritesNoMessage) {
  // Both entries are refused, each for another reason. The refusals are still reported, in the
  // order given, although no message head is written.
  WhitePagesMessages m = white_pages_messages(sender(), {entry("SYSOP", ".#A.B"), entry("N0ABC", ".#A.B", "", "")});
  EXPECT_EQ(m.bytes, "");
  EXPECT_EQ(m.messages, 0);
  EXPECT_EQ(m.left_out, (std::vector<std::string>{"SYSOP left out: BPQ passes over a call sign beginning SYSOP",
                                                  "N0ABC left out: the entry has no date stamp"}));
  EXPECT_EQ(white_pages_messages(sender(), {}).bytes, "");
}

// Each entry line is 73 bytes with CR LF, and head and /EX take 78. So 67 lines make 4969 bytes, a
// 68th would make 5042, and the 700 entries need 11 messages.
TEST(WhitePagesMessages, ManyEntriesGoInWholeMessagesOfAtMost5000Bytes) {
  std::vector<WhitePagesEntry> entries;
  std::vector<WpRecord> want;
  for (int i = 0; i < 700; ++i) {
    char call[8];
    // The calls run from K0A000 to K0A699, each different and six characters long, which with the
    // closing zero fits the buffer of 8.
    std::snprintf(call, sizeof call, "K%dA%03d", i / 1000, i % 1000);
    entries.push_back(entry(call, ".#NCA.CA.USA.NA", "SAN FRANCISCO CA " + std::to_string(94000 + i)));
    want.push_back(record(entries.back(), std::to_string(94000 + i), "SAN FRANCISCO CA"));
  }
  WhitePagesMessages m = white_pages_messages(sender(), entries);
  std::string complaint;
  std::vector<test::SentMessage> sent = test::sent_messages(m.bytes, complaint);
  ASSERT_EQ(complaint, "");
  // With a single message the loop over neighbouring messages would have nothing to compare and
  // the test would prove little.
  ASSERT_GT(sent.size(), 1u);
  EXPECT_EQ(static_cast<int>(sent.size()), m.messages);
  for (const test::SentMessage& s : sent) {
    EXPECT_LE(s.bytes, kWhitePagesMessageLimit);
    EXPECT_EQ(s.to, "WP");
    EXPECT_EQ(s.at, "N0NBR");
    EXPECT_EQ(s.from, "N0SYS");
    EXPECT_EQ(s.subject, "WP Update");
    // This has to be an ASSERT, since front() on an empty body is undefined.
    ASSERT_FALSE(s.body.empty());
    EXPECT_EQ(s.body.front(), "R:270102/1605Z @:N0SYS.#NCA.CA.USA.NA\r\n");
  }
  // Each message is filled: the next one's first line would not have fit.
  for (std::size_t i = 0; i + 1 < sent.size(); ++i)
    EXPECT_GT(sent[i].bytes + sent[i + 1].body[1].size(), kWhitePagesMessageLimit);
  // The readers get all messages in one piece, so an entry lost or repeated where one message ends
  // and the next begins would show here.
  expect_every_reader_takes(m.bytes, want);
}

TEST(WhitePagesMessages, MessageOfExactly5000BytesStaysOne) {
  // 91 lines of 53 bytes with CR LF (the first one longer by extra), a
  // last one of 77 and the head and /EX (78): 5000 bytes with no extra.
  auto messages_for = [](std::size_t extra) {
    std::vector<WhitePagesEntry> entries;
    for (int i = 0; i < 91; ++i) {
      char call[8];
      std::snprintf(call, sizeof call, "K%dA%03d", i / 1000, i % 1000);
      // The extra X's go into the first place only. With 22 or 23 of them it is 28 or 29
      // characters, still below 30, so the place is not cut and each X adds exactly one byte.
      entries.push_back(entry(call, ".#A.B", std::string(6 + (i == 0 ? extra : 0), 'X') + " 12345"));
    }
    entries.push_back(entry("K9Z999", ".#A.B", std::string(30, 'P') + " 12345"));
    return white_pages_messages(sender(), entries);
  };
  std::string complaint;
  WhitePagesMessages exact = messages_for(22);
  EXPECT_EQ(exact.bytes.size(), 5000u);
  EXPECT_EQ(test::sent_messages(exact.bytes, complaint).size(), 1u) << complaint;
  // One byte more makes 5001, so the last entry has to move to a second message as a whole line.
  WhitePagesMessages over = messages_for(23);
  std::vector<test::SentMessage> two = test::sent_messages(over.bytes, complaint);
  ASSERT_EQ(two.size(), 2u) << complaint;
  EXPECT_EQ(two[1].body.size(), 2u) << "the routing line and the last entry";
  EXPECT_EQ(over.entries, 92);
}

// SYSOP is refused for its beginning and N0LONG for its 47 characters of call and address. The
// expected records therefore skip indexes 5 and 7; a new entry in the middle of the list shifts
// these numbers.
TEST(WhitePagesMessages, EveryReaderTakesExactlyTheEntriesWritten) {
  const std::vector<WhitePagesEntry> entries = {
      entry("N0ABC", ".#NCA.CA.USA.NA", "BOSTON MA 02101"),
      entry("VE3XYZ", ".#ON.CAN.NA", "OTTAWA ON K1A0B1"),
      entry("VE3ABC", ".#ON.CAN.NA", "TORONTO ON M5V 3"),
      entry("PD0LPM", ".#FR.NLD.EU", "SNEEK"),
      entry("N0NOP", ".#A.B"),
      entry("SYSOP", ".#A.B"),
      entry("G0ABC", ".#GBR.EU", "ST. JOHN'S WOOD"),
      entry("N0LONG", "." + std::string(40, 'L'), "BOSTON MA 02101"),
  };
  WhitePagesMessages m = white_pages_messages(sender(), entries);
  EXPECT_EQ(m.left_out.size(), 2u);
  expect_every_reader_takes(m.bytes,
                            {record(entries[0], "02101", "BOSTON MA"), record(entries[1], "K1A0B1", "OTTAWA ON"),
                             record(entries[2], "M5V3", "TORONTO ON"), record(entries[3], "?", "SNEEK"),
                             record(entries[4], "?", "?"), record(entries[6], "?", "ST. JOHN'S WOOD")});
}

TEST(WhitePagesMessages, AnyLocationGivesALineEveryReaderTakesAlike) {
  // Locations of any bytes, as a hand-edited lookup file may hold them.
  std::mt19937 random(18);
  const std::string alphabet = "AB Z09 5-.'\t\x7f\xe9,{}?/@";
  std::vector<WhitePagesEntry> entries;
  std::vector<WpRecord> want;
  for (int i = 0; i < 2000; ++i) {
    std::string location;
    // Lengths run from 0 to 59, so empty locations and places beyond the 30-character cut both
    // occur.
    for (int n = static_cast<int>(random() % 60); n > 0; --n) location += alphabet[random() % alphabet.size()];
    char call[8];
    std::snprintf(call, sizeof call, "K%dA%03d", i / 1000, i % 1000);
    entries.push_back(entry(call, ".#A.B", location));
    // The expected values come from the function under use itself, so this test checks that the
    // readers get back what was split, not that the split is right; the table of location forms
    // does that.
    PostalAndPlace where = postal_and_place(location);
    want.push_back(record(entries.back(), where.postal, where.place));
  }
  WhitePagesMessages m = white_pages_messages(sender(), entries);
  // A location, whatever its bytes, must not be a reason to refuse an entry.
  EXPECT_TRUE(m.left_out.empty());
  expect_every_reader_takes(m.bytes, want);
}

TEST(WhitePagesMessages, RoutingLineOfTheStationMustFitInALine) {
  WhitePagesSender s = sender();
  // The 17 is the length of the text before the call, and the 6 stands for N0SYS and the leading
  // dot. That leaves 105 letters, and one more makes 129 characters, which is refused.
  s.own.address = "." + std::string(128 - 17 - 6, 'A');  // "R:YYMMDD/hhmmZ @:" + N0SYS + address = 128
  EXPECT_TRUE(station_routing_line(s));
  s.own.address += "A";
  EXPECT_FALSE(station_routing_line(s));
}

// The call fills a column of 12 characters, so a call of 12 letters is followed by its address
// without a blank. The address must begin with a dot and the call must not be blank, while
// location and stamp may be missing. Calls too long for a white-pages line are still read here.
TEST(WhitePagesEntryOfLine, CallAddressLocationAndStampOfALookupLine) {
  const struct {
    const char* line;
    bool entry;
    WhitePagesEntry want;
  } cases[] = {
      {"N0ABC       .#NCA.CA.USA.NA { BOSTON MA 02101 } 270102\r\n",
       true,
       {"N0ABC", ".#NCA.CA.USA.NA", "BOSTON MA 02101", "270102"}},
      {"N0ABC       .#NCA.CA.USA.NA 270102", true, {"N0ABC", ".#NCA.CA.USA.NA", "", "270102"}},
      {"N0ABC       .#NCA.CA.USA.NA", true, {"N0ABC", ".#NCA.CA.USA.NA", "", ""}},
      {"N0ABC       .#NCA.CA.USA.NA  ", true, {"N0ABC", ".#NCA.CA.USA.NA", "", ""}},
      {"ABCDEFGHIJKL.#A.B 270102", true, {"ABCDEFGHIJKL", ".#A.B", "", "270102"}},
      {"N0ABC       #NCA.CA 270102", false, {}},
      {"N0ABC", false, {}},
      {"", false, {}},
      {"            .#A.B 270102", false, {}},
  };
  for (const auto& c : cases) {
    std::optional<WhitePagesEntry> got = entry_of_line(c.line);
    ASSERT_EQ(got.has_value(), c.entry) << c.line;
    // Rows that expect no entry end here, before the empty optional would be dereferenced.
    if (!got) continue;
    EXPECT_EQ(got->call, c.want.call) << c.line;
    EXPECT_EQ(got->address, c.want.address) << c.line;
    EXPECT_EQ(got->location, c.want.location) << c.line;
    EXPECT_EQ(got->stamp, c.want.stamp) << c.line;
  }
}

// Records the events it is given, to see that they go on.
class EventLog : public EntryEvents {
 public:
  // The view is copied into a string, so the log does not depend on the caller's text living on.
  void entry_found(std::string_view call_column) override { log += "found " + std::string(call_column) + ";"; }
  void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                     std::string_view tail) override {
    // The bar parts the old line from the new one. The three pieces of the new line are joined
    // with nothing between them, because the call field and the tail bring their own blanks.
    log += "changed " + std::string(old_line) + "|" + std::string(call_field) + std::string(address) +
           std::string(tail) + ";";
  }
  void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) override {
    log += "appended " + std::string(call_field) + std::string(address) + std::string(tail) + ";";
  }
  std::string log;
};

// N0ABC is changed twice and ends as one entry with address .#TWO and location SNEEK; nothing of
// .#ONE remains in it. The forwarded log still holds both changes, in the order they came.
TEST(InstalledEntries, ForwardsEveryEventAndKeepsTheLastEntryOfEachCall) {
  EventLog next;
  InstalledEntries installed(next);
  installed.entry_found("N0ABC       ");
  installed.entry_changed("N0ABC       .#OLD 940101", "N0ABC       ", ".#ONE", " 270102");
  installed.entry_appended("N0XYZ       ", ".#NEW", " { BOSTON MA 02101 } 270102");
  installed.entry_changed("N0ABC       .#ONE 270102", "N0ABC       ", ".#TWO", " { SNEEK } 270102");
  EXPECT_EQ(next.log,
            "found N0ABC       ;changed N0ABC       .#OLD 940101|N0ABC       .#ONE 270102;"
            "appended N0XYZ       .#NEW { BOSTON MA 02101 } 270102;"
            "changed N0ABC       .#ONE 270102|N0ABC       .#TWO { SNEEK } 270102;");
  // The size is asserted first because the lines below index the entries.
  ASSERT_EQ(installed.entries().size(), 2u);
  EXPECT_EQ(installed.entries()[0].call, "N0ABC");
  EXPECT_EQ(installed.entries()[0].address, ".#TWO");
  EXPECT_EQ(installed.entries()[0].location, "SNEEK");
  EXPECT_EQ(installed.entries()[0].stamp, "270102");
  EXPECT_EQ(installed.entries()[1].call, "N0XYZ");
  EXPECT_EQ(installed.entries()[1].location, "BOSTON MA 02101");
  // The pointer is asserted before it is followed; a call without an entry gives a null pointer,
  // as N0NON does.
  ASSERT_NE(installed.find("N0XYZ"), nullptr);
  EXPECT_EQ(installed.find("N0XYZ")->address, ".#NEW");
  EXPECT_EQ(installed.find("N0NON"), nullptr);
}

}  // namespace
}  // namespace hl
