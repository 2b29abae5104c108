// The location of a new or changed entry, asked of the call-sign service.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/scanner/tovrin_fixture.h"

namespace hl::test {
namespace {

class LocationLookupTest : public TovrinRunTest {};

// The id of the installation check, read from SAMAPI anew for each entry.
TEST_F(LocationLookupTest, SamapiTextSelectsTheIdOfTheInstallationCheck) {
  struct Case {
    const char* name;
    std::optional<std::string> samapi;
    std::uint16_t ax;
  };
  const Case cases[] = {
      {"absent", std::nullopt, 0x9900}, {"empty", "", 0x9900},          {"not a number", "abc", 0x9900},
      {"decimal 153", "153", 0x9900},   {"hex &H99", "&H99", 0x9900},    {"hex &H1F", "&H1F", 0x1F00},
      {"hex &HFF", "&HFF", 0xFF00},     {"fraction", "1.6", 0x0200},     {"negative", "-5", 0x9900},
      {"zero", "0", 0x9900},            {"trailing text", "7abc", 0x0700},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear_station();
    service = ScriptedService{};
    service.absent_when_done();
    env.clear();
    if (c.samapi) env["SAMAPI"] = *c.samapi;
    write_parms();
    write_state(9);
    write_lookup({"N0ABC       .#OLD 940101"});
    add_message(10, {route(":N0ABC.#NEW"), route(":N0XYZ.#A.B")});

    EXPECT_EQ(run_tovrin(), 0);
    ASSERT_EQ(service.calls(), 2u);  // one check per entry, and no request after an absent answer
    EXPECT_EQ(service.calls_made()[0].ax, c.ax);
    EXPECT_EQ(service.calls_made()[1].ax, c.ax);
    EXPECT_EQ(lookup(), crlf({"N0ABC       .#NEW 941231", "N0XYZ       .#A.B 941231"}));
  }
}

}  // namespace
}  // namespace hl::test
