// SPDX-License-Identifier: GPL-3.0-or-later
// The call-sign service contract: how a station's location is asked of the
// resident callsign-database service, the request and reply layouts the
// service answers, and the one way a program reaches the station's callbook.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/multiplex.h"
#include "common/process.h"

namespace hl {

// The service's multiplex id from the value of SAMAPI (absent: nullopt):
// a number above 0 is the id, anything else gives the default 99h.
std::uint8_t multiplex_id(const std::optional<std::string>& samapi);

// What one lookup got.
struct LocationAnswer {
  std::string location;  // as lookup_location gives it
  // The service is there but could not consult its database (busy past its
  // wait, or broken), so the empty location says nothing about the call
  // sign: a caller that reports once per run that locations could not be
  // had tells this apart from "no answer for this call".
  bool service_failed = false;
  // When it failed: why, naming the database (busy, damaged, another
  // program's file, an older layout, missing where CALLBOOK names it),
  // where the service says; else "".
  std::string failure;
};

// A service that can say why it could not consult its database, as
// LocationAnswer::failure carries it.
class ExplainsFailure {
 public:
  virtual ~ExplainsFailure() = default;
  virtual std::string failure() const = 0;
};

// place + region + postal-code text + postal code as the service answers for
// call_sign, or the empty text when the service is absent, does not hold
// the call sign or failed. samapi is the value of the SAMAPI variable, read
// anew by the caller for every lookup.
LocationAnswer ask_location(std::string_view call_sign, MultiplexService& service,
                            const std::optional<std::string>& samapi);
// ask_location's location alone.
std::string lookup_location(std::string_view call_sign, MultiplexService& service,
                            const std::optional<std::string>& samapi);

// Request and reply layouts, shared with the services that answer them.
inline constexpr std::size_t kReplyOneSize = 600;
inline constexpr std::size_t kReplyTwoSize = 100;
inline constexpr std::size_t kRequestTwoSize = 64;
inline constexpr std::size_t kEchoPosition = 41, kEchoWidth = 6;  // 1-based
inline constexpr std::size_t kPlacePosition = 121, kPlaceWidth = 21;
inline constexpr std::size_t kRegionPosition = 142, kRegionWidth = 3;
inline constexpr std::size_t kPostalPosition = 145, kPostalWidth = 6, kPostalWidthV = 7;
// AL after the call-sign query of a service that is installed but could not
// consult its database; the reply buffer is then left as it was.
inline constexpr std::uint8_t kQueryFailed = 0xFF;

// The station's callbook as a service on the id SAMAPI gives, or
// AbsentService when the station has none (CALLBOOK unset and no CALLBOOK.DB
// in the current directory). A callbook that is there but cannot be read
// (missing where CALLBOOK names it, busy past CALLBOOK_BUSY_WAIT, broken)
// answers every call-sign query with kQueryFailed. Says nothing.
// Defined by the callbook library: a program that answers lookups from the
// station's callbook links it; common code only declares it.
std::unique_ptr<MultiplexService> open_station_callbook(const Environment& env = process_environment());

}  // namespace hl
