// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/callbook/uls_generator.h"

#include <cstdio>
#include <stdexcept>
#include <vector>

namespace hl::bench {

namespace {

// \303\255 is i with an acute accent, in octal: a hex escape would take the e after it.
const char* const kCities[] = {"Springfield", "Saint-R\xC3\xA9mi",  "Coeur d'Alene", "Fairview, Heights",
                               "Riverside",   "Ville-Mar\303\255e", "Georgetown",    "Lake Havasu City Station"};
// Entry k is kCities[k] as folded: upper case, without accents or comma, cut to 20 characters.
// Both tables are indexed by i % 8, so a city changed in one must change in the other.
const char* const kFoldedCities[] = {"SPRINGFIELD", "SAINT-REMI",  "COEUR D'ALENE", "FAIRVIEW HEIGHTS",
                                     "RIVERSIDE",   "VILLE-MARIE", "GEORGETOWN",    "LAKE HAVASU CITY STA"};
const char* const kStates[] = {"MA", "NH", "CA", "TX", "OH", "WA", "FL", "NY"};

// Owns its FILE and closes it when destroyed, so it must not be copied: each copy would close the
// same FILE.
class Out {
 public:
  explicit Out(const std::string& path) : f_(std::fopen(path.c_str(), "wb")) {
    if (!f_) throw std::runtime_error("cannot write " + path);
    // setvbuf has to come before the first write to the stream.
    std::setvbuf(f_, nullptr, _IOFBF, 1 << 20);
  }
  ~Out() { std::fclose(f_); }
  void put(const std::string& s) { std::fwrite(s.data(), 1, s.size(), f_); }

 private:
  std::FILE* f_;
};

}  // namespace

std::string en_line(long long id, const std::string& call, const std::string& city, const std::string& state,
                    const std::string& zip) {
  std::string ids = std::to_string(id);
  // Counted from 0, the call sign is field 4, and city, state and zip are 16 to 18. Nothing is
  // escaped: a '|' in an argument would shift the fields after it.
  return "EN|" + ids + "|||" + call + "|L|L" + ids + "|Licensee " + ids + "|First||Last|||||" + ids + " Main St|" +
         city + "|" + state + "|" + zip + "|||000|" + ids + "|I|||||||\r\n";
}

std::string hd_line(long long id, const std::string& call, const std::string& status, const std::string& grant) {
  // The expiry keeps the grant's month and day: 06/01/2026 gives 06/01/2035.
  std::string s =
      "HD|" + std::to_string(id) + "|||" + call + "|" + status + "|HA|" + grant + "|" + grant.substr(0, 6) + "2035|";
  // Nine bars are written already; 41 more make 50, which separate 51 fields.
  return s + std::string(41, '|') + "\r\n";
}

std::string generated_call(long long i) {
  static const char kFirst[] = {'K', 'N', 'W'};
  std::string call(6, ' ');
  // i is read as a number of mixed base, the last letter turning fastest: 0 gives KA0AAA, 17576
  // (26 cubed) gives KA1AAA. It must not be negative, and the calls repeat from 13,708,800 on.
  long long suffix = i % 17576, rest = i / 17576;
  call[5] = static_cast<char>('A' + suffix % 26);
  call[4] = static_cast<char>('A' + suffix / 26 % 26);
  call[3] = static_cast<char>('A' + suffix / 676);
  call[2] = static_cast<char>('0' + rest % 10);
  rest /= 10;
  call[1] = static_cast<char>('A' + rest % 26);
  call[0] = kFirst[rest / 26 % 3];
  return call;
}

std::string generated_city(long long i) { return kFoldedCities[i % 8]; }

std::string generated_zip(long long i) {
  std::string zip = std::to_string(1000 + i % 98000);
  // The number runs from 1000 to 98999, so at most one zero is missing: i = 0 gives 01000.
  return std::string(5 - zip.size(), '0') + zip;
}

GeneratedUls generate_uls(const std::string& dir, long long en_records) {
  GeneratedUls g;
  Out en(dir + "/EN.dat"), hd(dir + "/HD.dat");
  std::vector<std::string> hd_later;  // the older licences, listed at the end of HD.dat
  for (long long i = 0; g.en_records < en_records; ++i) {
    std::string call = generated_call(i);
    std::string zip = generated_zip(i) + "1234";
    // Odd ids go to these licences, and the even id + 1 to an older one, so no two share an id.
    long long id = 2 * i + 1;
    std::string status = i % 50 == 49 ? "C" : "A";
    std::string grant = "0" + std::to_string(1 + i % 9) + "/15/20" + std::to_string(10 + i % 15);
    en.put(en_line(id, call, kCities[i % 8], kStates[i % 8], zip));
    hd.put(hd_line(id, call, status, grant));
    ++g.en_records;
    if (status == "A") ++g.active_calls;
    else ++g.inactive_calls;
    // The count is tested again because this call may already have written the last record asked
    // for.
    if (i % 10 == 0 && g.en_records < en_records) {
      // An older licence of the same call sign, at another address.
      en.put(en_line(id + 1, call, "Old Town", "ZZ", "99999"));
      // Held back, these lower ids follow higher ones in HD.dat, so a reader cannot rely on
      // ascending ids.
      hd_later.push_back(hd_line(id + 1, call, "E", "01/01/1999"));
      ++g.en_records;
      if (status == "A") ++g.older_licences;
    }
  }
  for (const std::string& line : hd_later) hd.put(line);
  return g;
}

void generate_changing_daily(const std::string& dir, long long full_records, long long records, int day) {
  std::FILE* en = std::fopen((dir + "/EN.dat").c_str(), "wb");
  std::FILE* hd = std::fopen((dir + "/HD.dat").c_str(), "wb");
  if (!en || !hd) throw std::runtime_error("cannot write into " + dir);
  long long calls = full_records * 10 / 11;  // every tenth call brings a second record
  for (long long k = 0; k < records; ++k) {
    // With 1,500,000 records, calls is 1,363,636 and the stride 272: day 0 takes 0, 272, 544, day
    // 1 takes 1, 273, 545. Days stay apart while day is below the stride. records must be from 1
    // to calls, or the stride fails.
    long long i = (k * (calls / records) + day) % calls;
    long long id = 2 * i + 1;
    std::string call = generated_call(i), status = "A", city = "Newtown", grant = "06/01/2026";
    if (k % 5 == 0) status = "C";
    // New licences start far above the list's ids and call indexes, and day * records keeps the
    // days from sharing any. Of five records, one is cancelled, one new and three moved.
    if (k % 5 == 1) id = 100000000 + day * records + k, call = generated_call(12000000 + day * records + k);
    std::string e = en_line(id, call, city, "VT", "05" + std::to_string(100 + k % 800));
    std::string h = hd_line(id, call, status, grant);
    std::fwrite(e.data(), 1, e.size(), en);
    std::fwrite(h.data(), 1, h.size(), hd);
  }
  // fclose writes out what is still buffered, so a full disk may show only here. The second file
  // is closed even if the first failed.
  bool ok = std::fclose(en) == 0;
  ok = std::fclose(hd) == 0 && ok;
  if (!ok) throw std::runtime_error("cannot write into " + dir);
}

}  // namespace hl::bench
