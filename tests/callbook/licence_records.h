// SPDX-License-Identifier: GPL-3.0-or-later
// Licence records written field by field, with a decoy in every field the
// importers must not read, and the callbook and tovrin binaries run on a
// station folder with a clean environment.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "callbook/database.h"
#include "callbook/service.h"
#include "common/callsign_service.h"
#include "tests/callbook/callbook_fixture.h"
#include "tests/support/environment.h"
#include "tests/support/station.h"

namespace hl::test {

inline const std::string kCallbook = CALLBOOK_BINARY;
inline const std::string kTovrin = TOVRIN_BINARY;

// Licence records, laid out field by field.

// Every field the importer must not read holds a decoy, so that a field
// taken one place off shows in the result.
inline std::string en_record(const std::string& id, const std::string& call, const std::string& city,
                             const std::string& state, const std::string& zip, std::size_t fields = 30) {
  std::vector<std::string> f(fields);
  const std::vector<std::string> decoys = {
      "EN",    id,    "ULS" + id, "EBF",      call,         "L",       "L" + id,          "Decoy Ham",
      "Decoy", "Q",   "Ham",      "JR",       "5550100",    "5550199", "ham@example.org", "1 Decoy Street",
      city,    state, zip,        "PO BOX 9", "Attn Decoy", "000",     "0000" + id,       "I",
      "",      "",    "",         "",         "",           ""};
  for (std::size_t i = 0; i < fields; ++i) f[i] = i < decoys.size() ? decoys[i] : "EXTRA" + std::to_string(i);
  std::string line;
  for (std::size_t i = 0; i < fields; ++i) line += (i ? "|" : "") + f[i];
  return line + "\r\n";
}

// Field 8 (expiry) and fields 42 and 43 (effective, last action) carry later
// dates than the grant, to catch the wrong date being compared.
inline std::string hd_record(const std::string& id, const std::string& call, const std::string& status,
                             const std::string& grant, const std::string& expiry = "12/31/2098",
                             std::size_t fields = 51) {
  std::vector<std::string> f(fields);
  f[0] = "HD", f[1] = id, f[2] = "ULS" + id, f[3] = "EBF", f[4] = call, f[5] = status, f[6] = "HA", f[7] = grant,
  f[8] = expiry;
  if (fields > 43) f[42] = "11/30/2097", f[43] = "10/29/2096";
  for (std::size_t i = 51; i < fields; ++i) f[i] = "EXTRA";
  std::string line;
  for (std::size_t i = 0; i < fields; ++i) line += (i ? "|" : "") + f[i];
  return line + "\r\n";
}

inline const std::string kIsedHeader =
    "callsign;first_name;surname;address_line;city;prov_cd;postal_code;qual_a;qual_b;qual_c;qual_d;qual_e;"
    "club_name;club_name_2;club_address;club_city;club_prov_cd;club_postal_code\r\n";

inline std::string ised_record(const std::string& call, const std::string& city, const std::string& prov,
                               const std::string& postal) {
  return call + ";Decoy;Ham;1 Decoy Road;" + city + ";" + prov + ";" + postal +
         ";A;B;;D;;Club;;2 Club Road;Clubtown;XX;X9X9X9\r\n";
}

// Running the tools.

// The test's own environment must not leak a callbook or an id into a run.
inline EnvChanges clean_env(EnvChanges env = {}) { return no_callbook(std::move(env)); }

inline RunResult run_callbook(const Station& st, const std::vector<std::string>& args,
                              const std::map<std::string, std::string>& env = {}) {
  return run_program(kCallbook, args, st.dir(), clean_env(env));
}

// What Tovrin's location lookup gets from the callbook at db_path.
inline std::string tovrin_location(const std::string& db_path, const std::string& call) {
  auto reader = CallbookReader::open(db_path);
  if (!reader) return "<no database>";
  CallbookService service(std::move(reader), 0x99);
  return lookup_location(call, service, std::nullopt);
}

inline void write_uls(Station& st, const std::vector<std::string>& en, const std::vector<std::string>& hd,
                      const std::string& dir = "uls") {
  st.write(dir + "/EN.dat", joined(en));
  st.write(dir + "/HD.dat", joined(hd));
}

// A call sign and the location lookup_location gives it, "" for none.
struct Expect {
  std::string call, location;
};

}  // namespace hl::test
