// SPDX-License-Identifier: GPL-3.0-or-later
// One run of Tovrin, in process: what main builds for it and the state the
// phases hand on to each other.
#pragma once

#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/clock.h"
#include "common/console.h"
#include "common/file_system.h"
#include "common/multiplex.h"
#include "common/process.h"
#include "common/program_context.h"
#include "common/program_shell.h"
#include "common/station_lock.h"
#include "scanner/harvest.h"
#include "scanner/reports.h"
#include "scanner/settings.h"

namespace hl {

// The outside world of a run: the one every program has, and the call-sign
// service that locates new entries. The station lock is taken once the
// settings name the H-lookup file.
struct TovrinContext : ProgramContext {
  MultiplexService& service;
  // When given, the service is what this opens as a real run starts (the
  // station's callbook): help, version, a wrong option and --check open
  // nothing.
  std::function<std::unique_ptr<MultiplexService>()> open_service = {};
};

// Runs Tovrin once and returns its exit status: 0 for a normal end and for
// --help and --version, kWrongUseStatus for an unknown option (neither
// touches a file), the error number when the error trap ended the run.
int run_tovrin(TovrinContext& ctx);

// What tovrin says about itself: its name on standard error, --help,
// --version and --check.
const ProgramText& tovrin_text();

inline constexpr const char* kErrorLogFile = "ERROR.LOG";
// The exit status of a run whose new lookup file came out short of what its
// edits should give, so that the old file stayed.
inline constexpr int kLookupNotInstalledStatus = 91;
// The exit status of a run whose ;TOVRIN_STORE names no store tovrin reads.
inline constexpr int kUnknownStoreStatus = 93;

struct Run {
  explicit Run(TovrinContext& c) : ctx(c) {}

  TovrinContext& ctx;
  RunSettings settings;
  SavedState state;              // after the clamps
  long long stored_message = 0;  // written back to LAST.HDR
  TovrinOptions options;
  std::optional<RunReport> report;  // once the settings and options are read
  std::string exclusion_list;
  // The phases' file system; a failure names its file in the error.
  FileSystem& fs{ctx.fs};
  Position saved_cursor;
  long long messages_read = 0;
  long long headers_read = 0;
  long long entries_changed = 0;
  long long lookup_short_by = 0;   // > 0: the new lookup file was not installed
  bool lookup_installed = false;   // the new lookup file took the old one's place
  bool state_saved = false;        // LAST.HDR was written back
  long long locations_missed = 0;  // lookups the callbook could not answer (busy or failed)
  StationTable table;
  std::unique_ptr<MultiplexService> opened_service;  // from ctx.open_service

  MultiplexService& service() { return opened_service ? *opened_service : ctx.service; }
  std::string stamp() { return yymmdd(ctx.clock.now()); }
};

}  // namespace hl
