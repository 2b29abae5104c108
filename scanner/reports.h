// The report TOVRIN.OUT, the update message NETCOL.OUT and the console echo.
// Each group of lines is appended and the file closed again, so what was
// written survives an abnormal end.
#pragma once

#include <string_view>

#include "scanner/run.h"

namespace hl {

// Below this many bytes a report or update message is not worth keeping.
inline constexpr long long kShortestKeptOutput = 125;

void start_report(Run& run);
void report_compared(Run& run);
void report_changed(Run& run, std::string_view old_line, std::string_view call_field, std::string_view address,
                    std::string_view tail);
void report_appended(Run& run, std::string_view call_field, std::string_view address, std::string_view tail);
void finish_output_files(Run& run);

}  // namespace hl
