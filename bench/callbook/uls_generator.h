// SPDX-License-Identifier: GPL-3.0-or-later
// Synthetic FCC ULS amateur data (EN.dat and HD.dat) for the callbook's
// tests and benchmarks: made-up licensees, laid out as the weekly files are.
#pragma once

#include <string>

namespace hl::bench {

// One EN record (30 fields) or HD record (51 fields), ended by CR LF.
std::string en_line(long long id, const std::string& call, const std::string& city, const std::string& state,
                    const std::string& zip);
// grant as mm/dd/yyyy.
std::string hd_line(long long id, const std::string& call, const std::string& status, const std::string& grant);

// The i-th generated call sign: six characters, distinct for every i below
// 13 million.
std::string generated_call(long long i);

struct GeneratedUls {
  long long en_records = 0;
  long long active_calls = 0;    // call signs that end up in the callbook
  long long older_licences = 0;  // expired licences of a call that also has an active one
  long long inactive_calls = 0;  // call signs with a cancelled licence only
};

// Writes dir/EN.dat and dir/HD.dat with about en_records EN records: every
// tenth call sign also holds an older expired licence, every fiftieth only
// a cancelled one, and the city names need folding now and then. The HD
// file lists the licences in another order than the EN file.
GeneratedUls generate_uls(const std::string& dir, long long en_records);

// Writes dir/EN.dat and dir/HD.dat of a daily file of records that change
// the list generate_uls(full_records) wrote: licences spread over the whole
// list moved to another town, cancelled, or new. Each day (0, 1, ...)
// brings other licences than the days before.
void generate_changing_daily(const std::string& dir, long long full_records, long long records, int day = 0);

// What the callbook holds for generated_call(i) when it is active.
std::string generated_city(long long i);  // as folded
std::string generated_zip(long long i);

}  // namespace hl::bench
