// SPDX-License-Identifier: GPL-3.0-or-later
// The callbook as the resident callsign-database service that Tovrin's
// location lookup calls.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "callbook/database.h"
#include "common/callsign_service.h"
#include "common/multiplex.h"
#include "common/process.h"

namespace hl {

// Answers, on its multiplex id, the installation check (AL = 01h) and the
// call-sign query from the database; the postal-code query and calls on
// other ids are left unanswered. A database that breaks while reading, or
// stays busy past the reader's wait, is not asked again: from then on every
// call-sign query is answered with AL = kQueryFailed, at once.
class CallbookService : public MultiplexService, public ExplainsFailure {
 public:
  // Without a reader (a database that could not be opened) every query
  // fails; why says why, naming the database.
  CallbookService(std::unique_ptr<CallbookReader> reader, std::uint8_t id, std::string why = "")
      : reader_(std::move(reader)), id_(id), failed_(!reader_), failure_(failed_ ? std::move(why) : "") {}
  void call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) override;
  std::string failure() const override { return failure_; }

 private:
  void answer_call_sign_query(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply);

  std::unique_ptr<CallbookReader> reader_;
  std::uint8_t id_;
  bool failed_;
  std::string failure_;
};

// The database that CALLBOOK names, or else CALLBOOK.DB in the current
// directory when it exists; "" when neither applies.
std::string callbook_path(const Environment& env);

inline constexpr const char* kBusyWaitVariable = "CALLBOOK_BUSY_WAIT";
// The wait for a database an import is writing: CALLBOOK_BUSY_WAIT in whole
// seconds (0: do not wait; read by seconds_from_environment, at most 999999),
// else 10 s.
int callbook_busy_wait_ms(const Environment& env);

}  // namespace hl
