// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/importers.h"

#include <algorithm>
#include <ctime>
#include <unordered_map>

#include "callbook/database.h"
#include "callbook/licence_files.h"
#include "callbook/record_file.h"
#include "common/folding.h"

namespace hl {

namespace {

constexpr long long kProgressEvery = 1 << 16;  // records
constexpr const char* kFcc = "FCC";
constexpr const char* kIsed = "ISED";
// Records longer than kLongestLicenceLine (65536 bytes), as a summary names them.
constexpr const char* kTooLongNote = "over-long (more than 65536 bytes)";
// A full list that would remove more than a tenth of what its source holds
// is most likely the wrong file (a daily one, a cut download).
constexpr long long kMassRemovalFloor = 1000;
constexpr long long kMassRemovalShare = 10;  // one in
constexpr int kRaceRetries = 3;

// ULS fields, counted from 0; field 0 is the record type.
constexpr std::size_t kIdField = 1;
constexpr std::size_t kEnCallField = 4, kEnCityField = 16, kEnStateField = 17, kEnZipField = 18;
constexpr std::size_t kHdStatusField = 5, kHdGrantField = 7;
// amateur_delim.txt fields: the holder's address, then the club's.
constexpr std::size_t kIsedCallField = 0, kIsedAddressField = 3, kIsedCityField = 4, kIsedProvinceField = 5,
                      kIsedPostalField = 6;
constexpr std::size_t kIsedClubAddressField = 14, kIsedClubCityField = 15, kIsedClubProvinceField = 16,
                      kIsedClubPostalField = 17;

// The HD record of a licence: its status and grant. Compact, as a weekly
// list has a million and a half; the record's place in the file keeps the
// later of two records of one identifier.
struct Grant {
  long long id;
  int granted;
  unsigned order_active;  // the record's number << 1 | active
  bool active() const { return order_active & 1; }
};

// The EN record of a licence: its call sign and where its holder lives.
struct Entity {
  long long id;
  Licence licence;  // granted not yet known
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
  return id > 0;  // the FCC numbers its licences from 1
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

bool blank(std::string_view s) { return s.find_first_not_of(" \t") == std::string_view::npos; }

// The records of one ULS file: a record starts at a line beginning with its
// type and "|"; a line that does not is the rest of a record broken over two
// lines, joined on with a blank for the line end inside the field.
class UlsRecords {
 public:
  UlsRecords(RecordFile& file, const std::string& type, std::size_t last_field_used, const ImportProgress& progress)
      : file_(file), prefix_(type + "|"), last_field_used_(last_field_used), progress_(progress) {}

  bool next(std::vector<std::string_view>& fields) {
    bool too_long = false;
    do {
      if (!read_record(too_long)) return false;
      if (too_long) ++too_long_;
    } while (too_long);
    std::size_t count = split_fields(record_, '|', fields, last_field_used_ + 1);
    // Without its line end the last record may have been cut anywhere: also
    // past the fields read, which shows as fewer fields than the record before.
    if (!ended_ && (count <= last_field_used_ + 1 || count < layout_fields_))
      throw CallbookError(file_.path() + ": truncated: the last record is cut short; nothing changed");
    layout_fields_ = count;
    return true;
  }

  long long stray() const { return stray_; }
  // Stray lines with anything but blanks: a file of only those holds no records at all.
  long long stray_text() const { return stray_text_; }
  long long records() const { return records_; }
  // Records longer than kLongestLicenceLine, passed over.
  long long too_long() const { return too_long_; }

 private:
  // The next record into record_; too_long when it is longer than any
  // layout allows. False when the file holds no more.
  bool read_record(bool& too_long) {
    record_.clear();
    bool have = false;
    too_long = false;
    for (;;) {
      if (pending_.empty() && !file_.next_line(pending_)) break;
      if (pending_.empty()) continue;  // blank line
      bool starts = pending_.compare(0, prefix_.size(), prefix_) == 0;
      if (starts && have) break;
      if (starts) {
        record_ = std::move(pending_);
        have = true;
        too_long = file_.line_cut();
      } else if (have) {
        // A record longer than any layout allows is a bad record, however
        // many lines it runs over.
        too_long = too_long || file_.line_cut() || record_.size() + 1 + pending_.size() > kLongestLicenceLine;
        if (!too_long) {
          record_ += ' ';
          record_ += pending_;
        }
      } else {
        ++stray_;
        if (!blank(pending_)) ++stray_text_;
      }
      pending_.clear();
      ended_ = file_.line_ended();
    }
    if (!have) return false;
    ++records_;
    if (progress_ && records_ % kProgressEvery == 0)
      progress_(file_.path(), file_.bytes_read(), file_.size(), records_);
    return true;
  }

  RecordFile& file_;
  std::string prefix_;
  std::size_t last_field_used_;
  const ImportProgress& progress_;
  std::string record_, pending_;
  std::size_t layout_fields_ = 0;  // fields of the record before
  bool ended_ = true;
  long long stray_ = 0, stray_text_ = 0, records_ = 0, too_long_ = 0;
};

std::unique_ptr<RecordFile> open_member(const LicenceFiles& files, const std::string& name) {
  if (!files.is_folder() && !files.is_archive())
    throw CallbookError(files.path() +
                        ": neither a folder nor a zip archive (the FCC amateur data is l_amat.zip, a daily "
                        "l_am_<day>.zip, or the folder one was unpacked into); nothing changed");
  std::unique_ptr<RecordFile> f = files.open(name);
  if (!f)
    throw CallbookError(files.path() + ": no " + name +
                        " here (the FCC amateur data, l_amat.zip or a daily l_am_<day>.zip, has EN.dat and HD.dat); "
                        "nothing changed");
  return f;
}

// Sorted by identifier; of an identifier given twice, the later record stands.
template <class T>
void keep_last_by_id(std::vector<T>& v) {
  std::stable_sort(v.begin(), v.end(), [](const T& a, const T& b) { return a.id < b.id; });
  auto last = std::unique(v.rbegin(), v.rend(), [](const T& a, const T& b) { return a.id == b.id; });
  v.erase(v.begin(), last.base());
}

// A file of a daily may be empty; in a complete list, or with lines that are
// no records, the file is wrong.
void check_has_records(const UlsRecords& r, const RecordFile& file, const char* type, bool may_be_empty) {
  if (r.records() > 0 || (may_be_empty && r.stray_text() == 0)) return;
  throw CallbookError(file.path() + ": no " + type + " records (fields separated by \"|\") found; nothing changed");
}

std::vector<Grant> read_grants(RecordFile& file, const ImportProgress& progress, bool may_be_empty, ImportSummary& s) {
  UlsRecords records(file, "HD", kHdGrantField, progress);
  std::vector<Grant> grants;
  std::vector<std::string_view> f;
  long long short_ones = 0, bad_id = 0;
  while (records.next(f)) {
    long long id;
    if (f.size() <= kHdGrantField) {
      ++short_ones;
    } else if (!parse_id(f[kIdField], id)) {
      ++bad_id;
    } else {
      auto order = static_cast<unsigned>(grants.size());
      grants.push_back({id, parse_grant(f[kHdGrantField]), order << 1 | (f[kHdStatusField] == "A" ? 1u : 0u)});
    }
  }
  if (grants.empty() && !(may_be_empty && records.records() == 0 && records.stray_text() == 0))
    throw CallbookError(file.path() + ": no HD records (fields separated by \"|\") found; nothing changed");
  // Sorted in place (a stable sort would take a second copy), the later
  // record of an identifier last.
  std::sort(grants.begin(), grants.end(), [](const Grant& a, const Grant& b) {
    return a.id != b.id ? a.id < b.id : a.order_active < b.order_active;
  });
  auto last = std::unique(grants.rbegin(), grants.rend(), [](const Grant& a, const Grant& b) { return a.id == b.id; });
  grants.erase(grants.begin(), last.base());
  s.notes.emplace_back("HD records read", records.records());
  if (short_ones) s.notes.emplace_back("short HD records skipped", short_ones);
  if (bad_id) s.notes.emplace_back("HD records without a numeric identifier skipped", bad_id);
  if (records.too_long()) s.notes.emplace_back(kTooLongNote + std::string(" HD records skipped"), records.too_long());
  if (records.stray()) s.notes.emplace_back("HD.dat lines that are not HD records skipped", records.stray());
  return grants;
}

// Hands each EN record with a usable call sign to take, in the file's order.
template <class Take>
void read_entities(RecordFile& file, const ImportProgress& progress, bool may_be_empty, ImportSummary& s,
                   Tally& skipped, Take take) {
  UlsRecords records(file, "EN", kEnZipField, progress);
  std::vector<std::string_view> f;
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
    std::string call = fold_call_sign(f[kEnCallField]);
    if (!valid_call_sign(call)) {
      skipped.add("without a usable call sign");
      continue;
    }
    Entity e{id, {}};
    e.licence.id = id;
    e.licence.call.set(call);
    e.licence.place.set(fold_place(f[kEnCityField]));
    e.licence.region.set(fold_region(f[kEnStateField]));
    e.licence.postal.set(fold_zip(f[kEnZipField]));
    take(e);
  }
  check_has_records(records, file, "EN", may_be_empty);
  s.records = records.records() + records.stray();
  if (records.stray()) skipped.add("lines that are not EN records", records.stray());
  if (records.too_long()) skipped.add(std::string(kTooLongNote) + " records", records.too_long());
}

const Grant* find_grant(const std::vector<Grant>& grants, long long id) {
  auto it = std::lower_bound(grants.begin(), grants.end(), id, [](const Grant& g, long long v) { return g.id < v; });
  return it != grants.end() && it->id == id ? &*it : nullptr;
}

bool by_call_then_id(const Licence& a, const Licence& b) {
  int k = a.call.view().compare(b.call.view());
  return k != 0 ? k < 0 : a.id < b.id;
}

bool same_licence(const Licence& a, const Licence& b) {
  return a.id == b.id && a.granted == b.granted && a.call.view() == b.call.view() && a.place.view() == b.place.view() &&
         a.region.view() == b.region.view() && a.postal.view() == b.postal.view();
}

long long distinct_calls(const std::vector<Licence>& sorted) {
  long long n = 0;
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (i == 0 || sorted[i].call.view() != sorted[i - 1].call.view()) ++n;
  return n;
}

std::string now_text() { return std::to_string(static_cast<long long>(std::time(nullptr))); }

// Replaces every licence of source by the complete list, sorted by call sign
// then identifier. Only the differences are written, so that a list imported
// again holds the write lock for no time at all.
void replace_all(CallbookWriter& writer, const char* source, const std::vector<Licence>& list, ImportSummary& s,
                 const std::function<void(long long held, long long removed)>& check) {
  std::vector<const Licence*> put;
  std::vector<Licence> gone;
  std::size_t next = 0;
  writer.for_each(source, [&](const Licence& held) {
    while (next < list.size() && by_call_then_id(list[next], held)) put.push_back(&list[next++]), ++s.added;
    if (next < list.size() && !by_call_then_id(held, list[next])) {
      if (!same_licence(held, list[next])) put.push_back(&list[next]), ++s.changed;
      ++next;
    } else {
      gone.push_back(held);
    }
  });
  for (; next < list.size(); ++next) put.push_back(&list[next]), ++s.added;
  check(static_cast<long long>(list.size()) - s.added + static_cast<long long>(gone.size()),
        static_cast<long long>(gone.size()));
  for (const Licence& l : gone) writer.remove(source, l.call.view(), l.id);
  for (const Licence* l : put) writer.put(source, *l);
  s.removed = static_cast<long long>(gone.size());
}

// The counts file of an FCC archive: its first line dates the data.
std::string counts_line(const LicenceFiles& files) {
  std::unique_ptr<RecordFile> counts = files.open("counts");
  std::string line;
  while (counts && counts->next_line(line))
    if (!blank(line)) return fold_text(line);
  return "";
}

// Refuses a complete list that would remove most of what its source holds.
void check_removals(const std::string& db_path, const char* source, long long held, long long removed, bool force) {
  if (force || held < kMassRemovalFloor || removed * kMassRemovalShare <= held) return;
  throw CallbookError(db_path + ": this list would remove " + std::to_string(removed) + " of the " +
                      std::to_string(held) + " " + source +
                      " licences held (more than a tenth): not the complete list? Give --force to import it all "
                      "the same; nothing changed");
}

// Runs one import again from the start when another import put a first
// callbook in place under its feet.
template <class Import>
ImportSummary retried_on_race(Import import) {
  for (int attempt = 1;; ++attempt) {
    try {
      return import();
    } catch (const CallbookRaced&) {
      if (attempt == kRaceRetries) throw;
    }
  }
}

ImportSummary import_fcc_once(const std::string& path, const std::string& db_path, const ImportProgress& progress,
                              int busy_wait_ms, bool force) {
  LicenceFiles files(path);
  std::unique_ptr<RecordFile> en = open_member(files, "EN.dat");
  std::unique_ptr<RecordFile> hd = open_member(files, "HD.dat");

  ImportSummary s;
  s.file = en->path();
  std::vector<Grant> grants = read_grants(*hd, progress, false, s);
  CallbookBuild build(db_path, kFcc, busy_wait_ms);
  Tally skipped;
  // Joined as they are read, into the new callbook straight away: a weekly
  // list is too large to hold. Each grant has its slot, so of an identifier
  // given twice the later EN record stands.
  long long joined = 0;
  read_entities(*en, progress, false, s, skipped, [&](const Entity& e) {
    const Grant* g = find_grant(grants, e.id);
    if (!g) {
      skipped.add("without an HD record");
      return;
    }
    ++joined;
    if (!g->active()) {
      skipped.add("licence not active");
      return;
    }
    Licence l = e.licence;
    l.granted = g->granted;
    build.put(l);
  });
  if (joined == 0)
    throw CallbookError(en->path() +
                        ": no EN record has an HD record with its identifier (are EN.dat and HD.dat "
                        "from the same download?); nothing changed");
  std::vector<Grant>().swap(grants);
  build.set_note("fcc.list", counts_line(files));
  build.set_note("fcc.list.imported", now_text());
  CallbookBuild::Changes c = build.finish();
  s.kept = c.calls;
  s.licences = c.licences;
  if (s.licences > s.kept)
    s.notes.emplace_back("call signs with more than one active licence (the one granted last answers)",
                         s.licences - s.kept);
  s.skipped = skipped.take();
  s.added = c.added, s.changed = c.changed, s.removed = c.removed;
  check_removals(db_path, kFcc, c.held, c.removed, force);
  build.install();
  return s;
}

}  // namespace

ImportSummary import_fcc(const std::string& path, const std::string& db_path, const ImportProgress& progress,
                         int busy_wait_ms, bool force) {
  return retried_on_race([&] { return import_fcc_once(path, db_path, progress, busy_wait_ms, force); });
}

namespace {

ImportSummary import_fcc_daily_once(const std::string& path, const std::string& db_path, const ImportProgress& progress,
                                    int busy_wait_ms) {
  LicenceFiles files(path);
  std::unique_ptr<RecordFile> en = open_member(files, "EN.dat");
  std::unique_ptr<RecordFile> hd = open_member(files, "HD.dat");

  ImportSummary s;
  s.file = en->path();
  std::vector<Grant> grants = read_grants(*hd, progress, true, s);
  Tally skipped;
  std::vector<Entity> entities;
  read_entities(*en, progress, true, s, skipped, [&](const Entity& e) { entities.push_back(e); });
  keep_last_by_id(entities);
  std::string counts = counts_line(files);

  CallbookWriter writer(db_path, busy_wait_ms);
  // The licences held that the file brings, found by their identifier
  // whatever call sign they were held under.
  std::unordered_map<long long, std::vector<Licence>> held;
  for (const Grant& g : grants) held[g.id];
  for (const Entity& e : entities) held[e.id];
  for (auto& [id, before] : held) before = writer.with_id(kFcc, id);

  std::vector<Licence> active;
  // Written in the order of the identifiers, as the licences lie in the
  // callbook, so that each page is changed once.
  struct Change {
    Licence licence;
    bool put;  // else removed
  };
  std::vector<Change> changes;
  for (auto& [id, before] : held) {
    auto e =
        std::lower_bound(entities.begin(), entities.end(), id, [](const Entity& x, long long v) { return x.id < v; });
    const Entity* entity = e != entities.end() && e->id == id ? &*e : nullptr;
    const Grant* grant = find_grant(grants, id);
    const Licence* was = before.empty() ? nullptr : &before.front();
    // What the file says of the licence, filled from what was held where it says nothing.
    bool is_active = grant ? grant->active() : was != nullptr;
    Licence now;
    if (entity) {
      now = entity->licence;
    } else if (was) {
      now = *was;
    } else {
      if (is_active) skipped.add("active licences without an EN record here or in the callbook");
      continue;
    }
    if (grant) {
      now.granted = grant->granted;
    } else if (was) {
      now.granted = was->granted;
    } else {
      skipped.add("without an HD record here or in the callbook");
      continue;
    }
    if (grant && !grant->active() && entity) skipped.add("licence not active");
    bool kept = false;
    for (const Licence& b : before) {
      if (is_active && same_licence(b, now)) {
        kept = true;
        continue;
      }
      // The licence that stays under its call sign is changed where it is.
      if (!is_active || b.call.view() != now.call.view() || b.id != now.id) changes.push_back({b, false});
      if (!is_active || b.call.view() != now.call.view()) ++s.removed;
    }
    if (!is_active) continue;
    active.push_back(now);
    if (kept) continue;
    bool replaces =
        std::any_of(before.begin(), before.end(), [&](const Licence& b) { return b.call.view() == now.call.view(); });
    changes.push_back({now, true});
    ++(replaces ? s.changed : s.added);
  }
  std::sort(active.begin(), active.end(), by_call_then_id);
  s.kept = distinct_calls(active);
  s.licences = static_cast<long long>(active.size());
  s.skipped = skipped.take();
  // Of one identifier, what goes before what comes.
  std::stable_sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
    return a.licence.id != b.licence.id ? a.licence.id < b.licence.id : !a.put && b.put;
  });
  for (const Change& c : changes) {
    if (c.put) writer.put(kFcc, c.licence);
    else writer.remove(kFcc, c.licence.call.view(), c.licence.id);
  }
  writer.set_note("fcc.daily", counts);
  writer.set_note("fcc.daily.imported", now_text());
  writer.commit();
  return s;
}

}  // namespace

ImportSummary import_fcc_daily(const std::string& path, const std::string& db_path, const ImportProgress& progress,
                               int busy_wait_ms) {
  return retried_on_race([&] { return import_fcc_daily_once(path, db_path, progress, busy_wait_ms); });
}

ImportSummary import_ised(const std::string& path, const std::string& db_path, const ImportProgress& progress,
                          int busy_wait_ms, bool force) {
  LicenceFiles files(path);
  std::unique_ptr<RecordFile> file = files.open("amateur_delim.txt");
  if (!file)
    throw CallbookError(path + ": no amateur_delim.txt here (ISED's amateur_delim.zip holds it); nothing changed");
  ImportSummary s;
  s.file = file->path();
  std::string line;
  if (!file->next_line(line)) throw CallbookError(file->path() + ": empty; nothing changed");
  std::vector<std::string_view> f;
  std::vector<Licence> list;
  Tally skipped;
  long long well_formed = 0, clubs = 0;
  std::size_t layout_fields = 0;  // fields of the record before, to see a cut last one
  while (file->next_line(line)) {
    if (line.empty()) continue;
    ++s.records;
    if (progress && s.records % kProgressEvery == 0)
      progress(file->path(), file->bytes_read(), file->size(), s.records);
    if (file->line_cut()) {
      skipped.add(std::string(kTooLongNote) + " records");
      continue;
    }
    split_fields(line, ';', f);
    if (!file->line_ended() && (f.size() <= kIsedPostalField + 1 || f.size() < layout_fields))
      throw CallbookError(file->path() + ": truncated: the last record is cut short; nothing changed");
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
    // A club station's address may stand only in the club fields.
    std::size_t city = kIsedCityField, province = kIsedProvinceField, postal = kIsedPostalField;
    bool own_address = !blank(f[kIsedAddressField]) || !blank(f[kIsedCityField]) || !blank(f[kIsedProvinceField]) ||
                       !blank(f[kIsedPostalField]);
    if (!own_address && f.size() > kIsedClubPostalField &&
        !(blank(f[kIsedClubAddressField]) && blank(f[kIsedClubCityField]) && blank(f[kIsedClubProvinceField]) &&
          blank(f[kIsedClubPostalField]))) {
      city = kIsedClubCityField, province = kIsedClubProvinceField, postal = kIsedClubPostalField;
      ++clubs;
    }
    Licence l;
    l.call.set(call);
    l.place.set(fold_place(f[city]));
    l.region.set(fold_region(f[province]));
    l.postal.set(fold_canadian_postal(f[postal]));
    l.id = s.records;  // the line, so that the last record of a call listed twice stands
    list.push_back(l);
  }
  if (well_formed == 0)
    throw CallbookError(file->path() +
                        ": no records (fields separated by \";\") found after the header line; nothing changed");
  // One licence per call sign: ISED gives no identifier, so the call sign is the key.
  std::sort(list.begin(), list.end(), by_call_then_id);
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i + 1 < list.size() && list[i + 1].call.view() == list[i].call.view()) continue;
    list[out] = list[i];
    list[out++].id = 0;
  }
  long long repeated = static_cast<long long>(list.size() - out);
  list.resize(out);
  if (repeated) skipped.add("earlier records of a call sign listed again", repeated);
  if (clubs) s.notes.emplace_back("club stations located by the club's address", clubs);
  s.kept = s.licences = static_cast<long long>(list.size());
  s.skipped = skipped.take();

  const ImportSummary read = s;
  return retried_on_race([&] {
    ImportSummary done = read;
    CallbookWriter writer(db_path, busy_wait_ms);
    replace_all(writer, kIsed, list, done,
                [&](long long held, long long removed) { check_removals(db_path, kIsed, held, removed, force); });
    writer.set_note("ised.list.imported", now_text());
    writer.commit();
    return done;
  });
}

std::string summary_text(const ImportSummary& s) {
  std::string t =
      s.file + ": " + std::to_string(s.records) + " records read, " + std::to_string(s.kept) + " call signs stored";
  if (s.licences != s.kept) t += " (" + std::to_string(s.licences) + " licences)";
  t += "\n  licences added " + std::to_string(s.added) + ", changed " + std::to_string(s.changed) + ", removed " +
       std::to_string(s.removed) + "\n";
  for (const auto& [why, n] : s.skipped) t += "  skipped " + std::to_string(n) + ": " + why + "\n";
  for (const auto& [what, n] : s.notes) t += "  " + what + ": " + std::to_string(n) + "\n";
  return t;
}

}  // namespace hl
