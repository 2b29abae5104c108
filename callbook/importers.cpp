#include "callbook/importers.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "callbook/database.h"
#include "callbook/folding.h"
#include "callbook/record_file.h"
#include "common/file_system.h"

namespace hl {

namespace {

constexpr long long kProgressEvery = 1 << 16;  // records
constexpr std::size_t kMaxCallSign = 10;

// ULS fields, counted from 0; field 0 is the record type.
constexpr std::size_t kIdField = 1;
constexpr std::size_t kEnCallField = 4, kEnCityField = 16, kEnStateField = 17, kEnZipField = 18;
constexpr std::size_t kHdStatusField = 5, kHdGrantField = 7;
// amateur_delim.txt fields.
constexpr std::size_t kIsedCallField = 0, kIsedCityField = 4, kIsedProvinceField = 5, kIsedPostalField = 6;

template <std::size_t N>
struct FixedText {
  char text[N + 1] = {};
  void set(std::string_view s) {
    std::size_t n = std::min(s.size(), N);
    std::memcpy(text, s.data(), n);
    text[n] = '\0';
  }
  std::string_view view() const { return text; }
};

// One licence worth keeping, compact: a weekly file brings 1.5 million.
struct Candidate {
  FixedText<kMaxCallSign> call;
  FixedText<kPlaceLength> place;
  FixedText<kRegionLength> region;
  FixedText<kCanadianPostalLength> postal;
  int grant = 0;        // yyyymmdd, 0 when unknown
  long long order = 0;  // identifier or line: breaks ties, later wins
};

struct Licence {
  long long id;
  int grant;
  bool active;
};

// Counts by reason, in the order the reasons first occur.
class Tally {
 public:
  void add(const std::string& why, long long n = 1) {
    for (auto& [w, c] : counts_)
      if (w == why) {
        c += n;
        return;
      }
    counts_.emplace_back(why, n);
  }
  std::vector<std::pair<std::string, long long>> take() { return std::move(counts_); }

 private:
  std::vector<std::pair<std::string, long long>> counts_;
};

bool parse_id(std::string_view s, long long& id) {
  if (s.empty() || s.size() > 18) return false;
  id = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    id = id * 10 + (c - '0');
  }
  return true;
}

// mm/dd/yyyy as yyyymmdd; 0 when it is not such a date.
int parse_grant(std::string_view s) {
  if (s.size() != 10 || s[2] != '/' || s[5] != '/') return 0;
  int v[3] = {0, 0, 0};
  std::size_t starts[3] = {6, 0, 3}, lengths[3] = {4, 2, 2};
  for (int k = 0; k < 3; ++k)
    for (std::size_t i = starts[k]; i < starts[k] + lengths[k]; ++i) {
      if (s[i] < '0' || s[i] > '9') return 0;
      v[k] = v[k] * 10 + (s[i] - '0');
    }
  return v[0] * 10000 + v[1] * 100 + v[2];
}

bool valid_call_sign(const std::string& call) {
  if (call.empty() || call.size() > kMaxCallSign) return false;
  return std::all_of(call.begin(), call.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// The records of one ULS file: a record starts at a line beginning with its
// type and "|"; a line that does not is the rest of a record broken over two
// lines, joined on with a blank for the line end inside the field.
class UlsRecords {
 public:
  UlsRecords(RecordFile& file, std::string type, std::size_t last_field_used, const ImportProgress& progress)
      : file_(file), prefix_(type + "|"), last_field_used_(last_field_used), progress_(progress) {}

  bool next(std::vector<std::string_view>& fields) {
    record_.clear();
    bool have = false;
    for (;;) {
      if (pending_.empty() && !file_.next_line(pending_)) break;
      if (pending_.empty()) continue;  // blank line
      bool starts = pending_.compare(0, prefix_.size(), prefix_) == 0;
      if (starts && have) break;
      if (starts) {
        record_ = std::move(pending_);
        have = true;
      } else if (have) {
        record_ += ' ';
        record_ += pending_;
      } else {
        ++stray_;
      }
      pending_.clear();
      ended_ = file_.line_ended();
    }
    if (!have) return false;
    ++records_;
    if (progress_ && records_ % kProgressEvery == 0)
      progress_(file_.path(), file_.bytes_read(), file_.size(), records_);
    split_fields(record_, '|', fields);
    // Without its line end the last record may have been cut anywhere: also
    // past the fields read, which shows as fewer fields than the record before.
    if (!ended_ && (fields.size() <= last_field_used_ + 1 || fields.size() < layout_fields_))
      throw CallbookError(file_.path() + ": truncated: the last record is cut short; nothing changed");
    layout_fields_ = fields.size();
    return true;
  }

  long long stray() const { return stray_; }
  long long records() const { return records_; }

 private:
  RecordFile& file_;
  std::string prefix_;
  std::size_t last_field_used_;
  const ImportProgress& progress_;
  std::string record_, pending_;
  std::size_t layout_fields_ = 0;  // fields of the record before
  bool ended_ = true;
  long long stray_ = 0, records_ = 0;
};

std::string find_in(const std::string& dir, const std::string& name) {
  std::string path = PosixFileSystem::resolve(dir + "/" + name);
  PosixFileSystem fs;
  if (!fs.exists(path)) throw CallbookError(dir + ": no " + name + " here (the unzipped FCC amateur data has EN.dat and HD.dat); nothing changed");
  return path;
}

std::vector<Licence> read_licences(const std::string& path, const ImportProgress& progress, ImportSummary& s) {
  RecordFile file(path);
  UlsRecords records(file, "HD", kHdGrantField, progress);
  std::vector<Licence> licences;
  std::vector<std::string_view> f;
  long long short_ones = 0, bad_id = 0;
  while (records.next(f)) {
    long long id;
    if (f.size() <= kHdGrantField) {
      ++short_ones;
    } else if (!parse_id(f[kIdField], id)) {
      ++bad_id;
    } else {
      licences.push_back({id, parse_grant(f[kHdGrantField]), f[kHdStatusField] == "A"});
    }
  }
  if (licences.empty())
    throw CallbookError(path + ": no HD records (fields separated by \"|\") found; nothing changed");
  // The same identifier twice: the later record stands.
  std::stable_sort(licences.begin(), licences.end(), [](const Licence& a, const Licence& b) { return a.id < b.id; });
  auto last = std::unique(licences.rbegin(), licences.rend(), [](const Licence& a, const Licence& b) { return a.id == b.id; });
  licences.erase(licences.begin(), last.base());
  s.notes.emplace_back("HD records read", records.records());
  if (short_ones) s.notes.emplace_back("short HD records skipped", short_ones);
  if (bad_id) s.notes.emplace_back("HD records without a numeric identifier skipped", bad_id);
  if (records.stray()) s.notes.emplace_back("HD.dat lines that are not HD records skipped", records.stray());
  return licences;
}

const Licence* find_licence(const std::vector<Licence>& licences, long long id) {
  auto it = std::lower_bound(licences.begin(), licences.end(), id, [](const Licence& l, long long v) { return l.id < v; });
  return it != licences.end() && it->id == id ? &*it : nullptr;
}

// Keeps, per call sign, the candidate with the latest grant (then the latest
// order); returns how many were dropped that way.
long long keep_latest(std::vector<Candidate>& c) {
  std::sort(c.begin(), c.end(), [](const Candidate& a, const Candidate& b) {
    int k = a.call.view().compare(b.call.view());
    if (k != 0) return k < 0;
    if (a.grant != b.grant) return a.grant < b.grant;
    return a.order < b.order;
  });
  std::size_t out = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    if (i + 1 < c.size() && c[i + 1].call.view() == c[i].call.view()) continue;
    c[out++] = c[i];
  }
  long long dropped = static_cast<long long>(c.size() - out);
  c.resize(out);
  return dropped;
}

void store(const std::string& db_path, const std::string& source, const std::vector<Candidate>& keep,
           const std::vector<std::string>& drop, ImportSummary& s) {
  CallbookWriter writer(db_path, source);
  for (const Candidate& c : keep) writer.put(c.call.view(), c.place.view(), c.region.view(), c.postal.view());
  for (const std::string& call : drop)
    if (writer.remove(call)) ++s.removed;
  writer.commit();
  s.kept = static_cast<long long>(keep.size());
}

}  // namespace

ImportSummary import_fcc(const std::string& dir, const std::string& db_path, const ImportProgress& progress) {
  PosixFileSystem fs;
  if (!fs.directory_exists(PosixFileSystem::resolve(dir)))
    throw CallbookError(dir + ": no such directory; nothing changed");
  std::string en_path = find_in(dir, "EN.dat");
  std::string hd_path = find_in(dir, "HD.dat");

  ImportSummary s;
  s.file = en_path;
  std::vector<Licence> licences = read_licences(hd_path, progress, s);

  RecordFile file(en_path);
  UlsRecords records(file, "EN", kEnZipField, progress);
  std::vector<Candidate> candidates;
  std::vector<std::string> inactive;
  std::vector<std::string_view> f;
  Tally skipped;
  long long joined = 0;
  while (records.next(f)) {
    long long id;
    if (f.size() <= kEnZipField) {
      skipped.add("short records");
      continue;
    }
    if (!parse_id(f[kIdField], id)) {
      skipped.add("without a numeric identifier");
      continue;
    }
    const Licence* licence = find_licence(licences, id);
    if (!licence) {
      skipped.add("without an HD record");
      continue;
    }
    ++joined;
    std::string call = fold_call_sign(f[kEnCallField]);
    if (!valid_call_sign(call)) {
      skipped.add("without a usable call sign");
      continue;
    }
    if (!licence->active) {
      skipped.add("licence not active");
      inactive.push_back(call);
      continue;
    }
    Candidate c;
    c.call.set(call);
    c.place.set(fold_place(f[kEnCityField]));
    c.region.set(fold_region(f[kEnStateField]));
    c.postal.set(fold_zip(f[kEnZipField]));
    c.grant = licence->grant;
    c.order = id;
    candidates.push_back(c);
  }
  if (records.records() == 0)
    throw CallbookError(en_path + ": no EN records (fields separated by \"|\") found; nothing changed");
  if (joined == 0)
    throw CallbookError(en_path + ": no EN record has an HD record with its identifier (are EN.dat and HD.dat "
                        "from the same download?); nothing changed");
  s.records = records.records() + records.stray();
  if (records.stray()) skipped.add("lines that are not EN records", records.stray());
  long long older = keep_latest(candidates);
  if (older) skipped.add("older licences of a call sign held more than once", older);

  // A call sign the files bring only with licences no longer active loses
  // its record; one that also has an active licence keeps that one.
  std::sort(inactive.begin(), inactive.end());
  inactive.erase(std::unique(inactive.begin(), inactive.end()), inactive.end());
  std::vector<std::string> drop;
  std::size_t k = 0;
  for (const std::string& call : inactive) {
    while (k < candidates.size() && candidates[k].call.view() < call) ++k;
    if (k == candidates.size() || candidates[k].call.view() != call) drop.push_back(call);
  }
  s.skipped = skipped.take();
  store(db_path, "FCC", candidates, drop, s);
  return s;
}

ImportSummary import_ised(const std::string& path, const std::string& db_path, const ImportProgress& progress) {
  RecordFile file(PosixFileSystem::resolve(path));
  ImportSummary s;
  s.file = file.path();
  std::string line;
  if (!file.next_line(line)) throw CallbookError(path + ": empty; nothing changed");
  std::vector<std::string_view> f;
  std::vector<Candidate> candidates;
  Tally skipped;
  long long well_formed = 0;
  std::size_t layout_fields = 0;  // fields of the record before, to see a cut last one
  while (file.next_line(line)) {
    if (line.empty()) continue;
    ++s.records;
    if (progress && s.records % kProgressEvery == 0) progress(file.path(), file.bytes_read(), file.size(), s.records);
    split_fields(line, ';', f);
    if (!file.line_ended() && (f.size() <= kIsedPostalField + 1 || f.size() < layout_fields))
      throw CallbookError(file.path() + ": truncated: the last record is cut short; nothing changed");
    layout_fields = f.size();
    if (f.size() <= kIsedPostalField) {
      skipped.add("short records");
      continue;
    }
    ++well_formed;
    std::string call = fold_call_sign(f[kIsedCallField]);
    if (!valid_call_sign(call)) {
      skipped.add("without a usable call sign");
      continue;
    }
    Candidate c;
    c.call.set(call);
    c.place.set(fold_place(f[kIsedCityField]));
    c.region.set(fold_region(f[kIsedProvinceField]));
    c.postal.set(fold_canadian_postal(f[kIsedPostalField]));
    c.order = s.records;
    candidates.push_back(c);
  }
  if (well_formed == 0)
    throw CallbookError(file.path() + ": no records (fields separated by \";\") found after the header line; nothing changed");
  long long repeated = keep_latest(candidates);
  if (repeated) skipped.add("earlier records of a call sign listed again", repeated);
  s.skipped = skipped.take();
  store(db_path, "ISED", candidates, {}, s);
  return s;
}

std::string summary_text(const ImportSummary& s) {
  std::string t = s.file + ": " + std::to_string(s.records) + " records read, " + std::to_string(s.kept) +
                  " call signs stored";
  if (s.removed) t += ", " + std::to_string(s.removed) + " removed (licence no longer active)";
  t += "\n";
  for (const auto& [why, n] : s.skipped) t += "  skipped " + std::to_string(n) + ": " + why + "\n";
  for (const auto& [what, n] : s.notes) t += "  " + what + ": " + std::to_string(n) + "\n";
  return t;
}

}  // namespace hl
