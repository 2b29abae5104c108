// SPDX-License-Identifier: GPL-3.0-or-later
// The location of a new or changed entry, asked of the call-sign service.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "common/errors.h"
#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

class LocationLookupTest : public TovrinRunTest {
 protected:
  // A station with the usual settings and its message folder.
  void SetUp() override { write_parms(); }
};

// The id of the installation check, read from SAMAPI anew for each entry.
TEST_F(LocationLookupTest, SamapiTextSelectsTheIdOfTheInstallationCheck) {
  struct Case {
    const char* name;
    std::optional<std::string> samapi;
    std::uint16_t ax;
  };
  // The number read from SAMAPI is rounded and becomes the high byte of AX: "1.6" gives 2 and so
  // 0200h, and "7abc" reads as 7. Text without a number, zero and negative values fall back to
  // 99h, which is decimal 153.
  const Case cases[] = {
      {"absent", std::nullopt, 0x9900},  {"empty", "", 0x9900},
      {"not a number", "abc", 0x9900},   {"decimal 153", "153", 0x9900},
      {"hex &H99", "&H99", 0x9900},      {"hex &H1F", "&H1F", 0x1F00},
      {"hex &HFF", "&HFF", 0xFF00},      {"fraction", "1.6", 0x0200},
      {"negative", "-5", 0x9900},        {"zero", "0", 0x9900},
      {"trailing text", "7abc", 0x0700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    service = ScriptedService{};
    service.absent_when_done();
    env.clear();
    if (c.samapi) env["SAMAPI"] = *c.samapi;
    // SetUp runs once for the test and not once per case, so the settings are written again after
    // the folder is cleared.
    write_parms();
    write_state(9);
    write_lookup({"N0ABC       .#OLD 940101"});
    // One changed and one new entry, which makes two lookups in the run and shows that the id is
    // the same in both.
    add_message(10, {route(":N0ABC.#NEW"), route(":N0XYZ.#A.B")});

    EXPECT_EQ(run_tovrin(), 0);
    ASSERT_EQ(service.calls(), 2u);  // one check per entry, and no request after an absent answer
    EXPECT_EQ(service.calls_made()[0].ax, c.ax);
    EXPECT_EQ(service.calls_made()[1].ax, c.ax);
    // An absent service costs just the location: both entries are still written with the new
    // address and date.
    EXPECT_EQ(lookup(), crlf({"N0ABC       .#NEW 941231", "N0XYZ       .#A.B 941231"}));
  }
}

TEST_F(LocationLookupTest, LocationLookupSendsTheRequestLayoutsAndReadsTheReplyFields) {
  // Builds the answer to a postal-code request: four zero bytes, then the text, then blanks up to
  // 100 bytes. The text may have at most 96 characters, or the loop writes past the end.
  auto reply_two = [](const std::string& text) {
    std::vector<std::uint8_t> r(100, ' ');
    r[0] = r[1] = r[2] = r[3] = 0;
    for (std::size_t i = 0; i < text.size(); ++i) r[4 + i] = static_cast<std::uint8_t>(text[i]);
    return r;
  };
  // Overwrites the 21 bytes of the place field, its terminator included. The field then counts as
  // empty, and the region and postal code are still used.
  auto place_without_end = [] {
    auto r = reply_one("N0XYZ", "", "MA", "02101");
    for (int i = 120; i < 141; ++i) r[i] = 'P';
    return r;
  };
  // The code 02101 leads to a postal-code request, while shorter ones such as 021 or AB1 do not.
  // Cases that use a short code therefore need just two exchanges.
  const auto boston = reply_one("N0XYZ", "BOSTON", "MA", "02101");
  struct Case {
    const char* name;
    std::optional<std::string> samapi;
    std::string call;
    // An exchange holds the AX expected, the request block expected, the AX returned and the reply
    // block. An empty request block means that its contents are not compared. Presence needs 01h
    // in the low byte and a high byte other than zero, so 0101h counts as present while 9902h and
    // 0001h do not.
    std::vector<Exchange> script;
    // Empty when the entry is to be stored without a location. Text from the first reply is
    // upper-cased, but the piece from the postal-code answer keeps its case and ends before the
    // asterisk, as in "BOSTON MA Suffolk 02101".
    std::string location;
  } cases[] = {
      {"SAMAPI absent: default id, service absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI empty", "", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI not a number", "abc", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI zero", "0", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI negative", "-3", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI 153", "153", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI &H99", "&H99", "N0XYZ", {{0x9900, {}, 0x9900, {}}}, ""},
      {"SAMAPI 42", "42", "N0XYZ", {{0x2A00, {}, 0x2AFF, {}}}, ""},
      {"SAMAPI with a fraction rounds", "12.6", "N0XYZ", {{0x0D00, {}, 0x0D00, {}}}, ""},
      {"SAMAPI reading stops at a letter", "42abc", "N0XYZ", {{0x2A00, {}, 0x2A00, {}}}, ""},
      {"AX 0101h is present",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x0101, {}}, {0x9901, {}, 0x9901, reply_one("N0XYA", "", "", "")}},
       ""},
      // Which id the postal-code query uses is ours to choose: the
      // configured one, where the service was found.
      {"SAMAPI &H2A",
       "&H2A",
       "N0XYZ",
       {{0x2A00, {}, 0x2A01, {}},
        {0x2A01, request_one("N0XYZ"), 0x2A01, boston},
        {0x2A01, request_two("02101"), 0x2A01, {}}},
       "BOSTON MA 02101"},
      {"AX 0001h is absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x0001, {}}}, ""},
      {"AL other than 01h is absent", std::nullopt, "N0XYZ", {{0x9900, {}, 0x9902, {}}}, ""},
      {"present, no postal-code answer",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, request_one("N0XYZ"), 0x9901, boston},
        {0x9901, request_two("02101"), 0x9901, {}}},
       "BOSTON MA 02101"},
      {"echo with blanks around matches",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one(" N0XYZ", "BOSTON", "MA", "021")}},
       "BOSTON MA 021"},
      {"echo differing in a letter",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYA", "BOSTON", "MA", "02101")}},
       ""},
      {"reply 1 is upper-cased",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("n0xyz", "Boston", "ma", "ab1")}},
       "BOSTON MA AB1"},
      {"place without terminator is empty",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, {}, 0x9901, place_without_end()},
        {0x9901, request_two("02101"), 0x9901, {}}},
       "MA 02101"},
      {"region terminated at its first byte is empty",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYZ", "BOSTON", "", "021")}},
       "BOSTON 021"},
      {"all pieces empty gives no location",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, reply_one("N0XYZ", "", "", "")}},
       ""},
      {"call beginning with V uses seven bytes and asks no postal code",
       std::nullopt,
       "VE3ABC",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, request_one("VE3ABC"), 0x9901, reply_one("VE3ABC", "OTTAWA", "ON", "K1A0B1")}},
       "OTTAWA ON K1A0B1"},
      {"postal-code answer becomes the third piece",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}},
        {0x9901, {}, 0x9901, boston},
        {0x9901, request_two("02101"), 0x9901, reply_two("Suffolk*   ")}},
       "BOSTON MA Suffolk 02101"},
      {"empty postal-code answer",
       std::nullopt,
       "N0XYZ",
       {{0x9900, {}, 0x9901, {}}, {0x9901, {}, 0x9901, boston}, {0x9901, request_two("02101"), 0x9901, reply_two("")}},
       "BOSTON MA 02101"},
  };
  // These cases build their own station, screen and service instead of using the fixture's, so
  // nothing carries over between them.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Station st;
    st.write("PARMS.QX", default_parms());
    st.write("MAIL/QX3.MSG", crlf({routing(c.call + ".#A.B")}));
    VirtualScreen s;
    ScriptedService svc;
    for (const auto& e : c.script) svc.expect(e);
    std::optional<std::string> samapi = c.samapi;
    // The scanner runs inside this process, so the working directory is moved to the station
    // first. Being declared after st, this object is destroyed before it.
    ScopedChdir here(st.dir());
    TovrinContext ctx{
        {real, s, clock,
         [samapi](const std::string& name) { return name == "SAMAPI" ? samapi : std::optional<std::string>(); }, ""},
        svc};
    // The hl:: picks the function that takes a context; the plain name would find the fixture's
    // own run_tovrin, which takes none.
    ASSERT_EQ(hl::run_tovrin(ctx), 0);
    // No exchange left over and a call count equal to the script's length together show that no
    // step was skipped and none added.
    EXPECT_EQ(svc.left(), 0u);
    EXPECT_EQ(svc.calls(), c.script.size());
    EXPECT_EQ(st.read("HLOOKUP.QX"), entry(c.call, ".#A.B", c.location));
  }
}

// An entry already in the file is looked up again when its address changes. The old line has no
// location, so the one found afterwards can come from nowhere but this run.
TEST_F(LocationLookupTest, ChangedEntryGetsANewLocationLookup) {
  write_lookup_bytes(entry("N0ABC", ".#OLD.X", "", "940101"));
  add_message(3, {routing("N0ABC.#NEW.X")});
  service = ScriptedService{};  // a call beyond the script fails
  service.expect({0x9900, {}, 0x9901, {}});
  service.expect({0x9901, {}, 0x9901, reply_one("N0ABC", "BOSTON", "MA", "021")});
  ASSERT_EQ(run_tovrin(), 0);
  EXPECT_EQ(service.left(), 0u);
  EXPECT_EQ(lookup(), entry("N0ABC", ".#NEW.X", "BOSTON MA 021"));
  ASSERT_EQ(service.requests().size(), 2u);
  // Request 0 belongs to the installation check; the request by call sign is the second one. Its
  // block is at least 512 bytes long and carries the call sign from offset 6.
  const auto& request = service.requests()[1];
  ASSERT_GE(request.size(), 512u);
  EXPECT_EQ(std::string(request.begin() + 6, request.begin() + 11), "N0ABC");
}

}  // namespace
}  // namespace hl::test
