// The importers: licence data in, one transaction of replaced records out.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hl {

struct ImportSummary {
  std::string file;                 // the main file read
  long long records = 0;            // records read from it
  long long kept = 0;               // call signs written
  long long removed = 0;            // call signs dropped: no longer licensed
  std::vector<std::pair<std::string, long long>> skipped;  // why, how many
  std::vector<std::pair<std::string, long long>> notes;    // other counts worth showing
};

// Called now and then while a file is read: bytes done of total, records so far.
using ImportProgress = std::function<void(const std::string& file, long long done, long long total, long long records)>;

// The FCC ULS amateur data in dir (EN.dat and HD.dat): active licences only,
// the latest grant where a call sign has several. Call signs that the files
// bring only with licences no longer active are removed.
ImportSummary import_fcc(const std::string& dir, const std::string& db_path, const ImportProgress& progress = {});

// Canada's amateur_delim.txt.
ImportSummary import_ised(const std::string& file, const std::string& db_path,
                          const ImportProgress& progress = {});

// The summary as the tool prints it, lines ended by "\n".
std::string summary_text(const ImportSummary& s);

}  // namespace hl
