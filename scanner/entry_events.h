// SPDX-License-Identifier: GPL-3.0-or-later
// What the reconciliation tells about the entries as it goes, so that it
// need not know how the report, the update message and the screen show it.
#pragma once

#include <string_view>

namespace hl {

class EntryEvents {
 public:
  virtual ~EntryEvents() = default;
  // An entry of call_column (the padded column) is found and compared.
  virtual void entry_found(std::string_view call_column) = 0;
  // The entry's line old_line (without CR LF) was rewritten as call_field +
  // address + tail.
  virtual void entry_changed(std::string_view old_line, std::string_view call_field, std::string_view address,
                             std::string_view tail) = 0;
  // The line call_field + address + tail was added at the end of the file.
  virtual void entry_appended(std::string_view call_field, std::string_view address, std::string_view tail) = 0;
};

}  // namespace hl
