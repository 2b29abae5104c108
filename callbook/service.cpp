// SPDX-License-Identifier: GPL-3.0-or-later
#include "callbook/service.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "common/callsign_service.h"
#include "common/file_system.h"
#include "common/text.h"

namespace hl {

namespace {

constexpr std::uint8_t kInstallationCheck = 0x00;
constexpr std::uint8_t kRequest = 0x01;
constexpr std::uint8_t kCallSignQuery = 0x04;
constexpr std::size_t kCallSignOffset = 6;
constexpr const char* kStationFile = "CALLBOOK.DB";

// Writes text at a 1-based position, ended by 00h when the field leaves room.
void put_field(std::span<std::uint8_t> reply, std::size_t pos1, std::size_t width, std::string_view text,
               bool terminate) {
  std::size_t n = std::min(text.size(), width);
  std::copy_n(text.begin(), n, reply.begin() + static_cast<long>(pos1 - 1));
  if (terminate && n < width) reply[pos1 - 1 + n] = 0;
}

}  // namespace

void CallbookService::call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  if (regs.ah() != id_) return;
  if (regs.al() == kInstallationCheck) {
    regs.ax = static_cast<std::uint16_t>(id_ << 8 | 0x01);
  } else if (regs.al() == kRequest && !request.empty() && request[0] == kCallSignQuery) {
    if (!failed_) answer_call_sign_query(request, reply);
    if (failed_) regs.ax = static_cast<std::uint16_t>(id_ << 8 | kQueryFailed);
  }
}

void CallbookService::answer_call_sign_query(std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  if (request.size() <= kCallSignOffset || reply.size() < kReplyOneSize) return;
  std::string call_sign;
  for (std::size_t i = kCallSignOffset; i < request.size() && request[i] != ' ' && request[i] != 0; ++i)
    call_sign += static_cast<char>(request[i]);
  call_sign = to_upper(call_sign);

  StationLocation where;
  CallbookReader::Result result = reader_->find(call_sign, where);
  if (result == CallbookReader::Result::failed) {
    failed_ = true;
    failure_ = reader_->failure();
    return;
  }
  std::fill(reply.begin(), reply.begin() + kReplyOneSize, ' ');
  if (result == CallbookReader::Result::not_held) {
    // The echo must differ from what was asked, even from an empty call sign.
    if (call_sign.empty()) put_field(reply, kEchoPosition, kEchoWidth, "?", false);
    return;
  }
  // A call sign longer than the echo field cannot be echoed, so it gets no
  // location, as the lookup expects.
  put_field(reply, kEchoPosition, kEchoWidth, call_sign, false);
  put_field(reply, kPlacePosition, kPlaceWidth, where.place, true);
  put_field(reply, kRegionPosition, kRegionWidth, where.region, true);
  std::size_t postal_width = call_sign[0] == 'V' ? kPostalWidthV : kPostalWidth;
  // A code too long for the field with its 00h is not sent cut short.
  if (where.postal.size() < postal_width) put_field(reply, kPostalPosition, postal_width, where.postal, true);
}

std::string callbook_path(const Environment& env) {
  std::optional<std::string> named = env("CALLBOOK");
  if (named && !named->empty()) return PosixFileSystem::resolve(*named);
  std::string here = PosixFileSystem::resolve(kStationFile);
  PosixFileSystem fs;
  return fs.exists(here) ? here : "";
}

int callbook_busy_wait_ms(const Environment& env) {
  // Read as every wait is; the longest keeps its milliseconds within an int.
  constexpr std::chrono::seconds kLongestBusyWait{999999};
  std::optional<std::chrono::seconds> wait = seconds_from_environment(env, kBusyWaitVariable, kLongestBusyWait);
  if (!wait) return kDefaultBusyWaitMs;
  return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(*wait).count());
}

std::unique_ptr<MultiplexService> open_station_callbook(const Environment& env) {
  std::string path = callbook_path(env);
  if (path.empty()) return std::make_unique<AbsentService>();
  // A database that is there but cannot be read (busy past the wait, broken,
  // of an earlier version) answers as a service that failed, so that the
  // caller can tell the sysop instead of quietly writing no locations.
  std::string why;
  std::unique_ptr<CallbookReader> reader = CallbookReader::open(path, &why, callbook_busy_wait_ms(env));
  PosixFileSystem fs;
  std::optional<std::string> named = env("CALLBOOK");
  if (!reader && named && !named->empty() && !fs.exists(path)) why = path + ": missing, where CALLBOOK names it";
  return std::make_unique<CallbookService>(std::move(reader), multiplex_id(env("SAMAPI")), why);
}

}  // namespace hl
