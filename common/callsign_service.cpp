// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/callsign_service.h"

#include <vector>

#include "common/text.h"

namespace hl {

namespace {

// Asks the resident service about a call sign in up to three calls: a check that it is installed,
// the call-sign query, and, for a five-character postal code of a call not starting with V, a
// second query for that code's text. Each call is made only after the one before has succeeded,
// all on the id multiplex_id picks. A reply whose echo differs from the call sign is dropped;
// otherwise its fixed-width fields are cut out and joined into one text.
constexpr std::uint8_t kDefaultId = 0x99;

// A field cut at its first 00h: empty when there is none or it comes first.
std::string cut_field(const std::vector<std::uint8_t>& reply, std::size_t pos1, std::size_t width) {
  // The 00h must lie within the field: with pos1 142 and width 3, "NH" and a 00h give "NH", while
  // three bytes without a 00h give the empty text.
  for (std::size_t p = 1; p <= width; ++p) {
    if (reply[pos1 - 1 + p - 1] == 0) {
      if (p < 2) return "";
      return std::string(reply.begin() + static_cast<long>(pos1 - 1),
                         reply.begin() + static_cast<long>(pos1 - 1 + p - 1));
    }
  }
  return "";
}

// Reads five bytes of postal without checking its length, so the caller has to make sure they are
// there.
std::string postal_code_text(MultiplexService& service, std::uint8_t id, std::string_view postal) {
  std::vector<std::uint8_t> request(kRequestTwoSize, ' ');
  request[0] = 0x15;
  request[1] = request[2] = request[3] = 0;
  for (std::size_t i = 0; i < 5; ++i) request[4 + i] = static_cast<std::uint8_t>(postal[i]);
  for (std::size_t i = 9; i < 13; ++i) request[i] = 0;
  request[kRequestTwoSize - 1] = 0;
  std::vector<std::uint8_t> reply(kReplyTwoSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8 | 0x01);
  service.call(regs, request, reply);
  if (reply[0] != 0) return "";
  std::size_t end = reply.size();
  while (end > 0 && reply[end - 1] == ' ') --end;
  if (end <= 4) return "";
  std::string text(reply.begin() + 4, reply.begin() + static_cast<long>(end));
  // The last byte that is not a blank is overwritten, not kept: "0001" and a 00h become "0001 ",
  // already parted from the postal code that follows.
  text.back() = ' ';
  return text;
}

}  // namespace

std::uint8_t multiplex_id(const std::optional<std::string>& samapi) {
  long long n = samapi ? whole_value(*samapi) : 0;
  // Values above 255 name no multiplex id: the default serves them.
  if (n <= 0 || n > 255) return kDefaultId;
  return static_cast<std::uint8_t>(n);
}

std::string lookup_location(std::string_view call_sign, MultiplexService& service,
                            const std::optional<std::string>& samapi) {
  return ask_location(call_sign, service, samapi).location;
}

LocationAnswer ask_location(std::string_view call_sign, MultiplexService& service,
                            const std::optional<std::string>& samapi) {
  std::string c = trim_blanks(call_sign);
  std::uint8_t id = multiplex_id(samapi);

  Registers check;
  check.ax = static_cast<std::uint16_t>(id << 8);
  service.call(check, {}, {});
  if (check.al() != 0x01 || check.ah() == 0) return {};

  std::vector<std::uint8_t> request;
  request.reserve(507 + call_sign.size());
  request.insert(request.end(), {0x04, 0, 0, 0, 0, 0x3F});
  request.insert(request.end(), call_sign.begin(), call_sign.end());
  request.insert(request.end(), 500, ' ');
  request.push_back(0);
  // Blanks, not zeros: a field the service leaves untouched then holds no 00h and is cut to the
  // empty text.
  std::vector<std::uint8_t> reply(kReplyOneSize, ' ');
  Registers regs;
  regs.ax = static_cast<std::uint16_t>(id << 8 | 0x01);
  service.call(regs, request, reply);
  // Tested before the reply is read, since a failed query leaves nothing but the blanks in it.
  if (regs.al() == kQueryFailed) {
    const auto* explains = dynamic_cast<const ExplainsFailure*>(&service);
    return {"", true, explains ? explains->failure() : ""};
  }
  for (auto& b : reply)
    if (b >= 'a' && b <= 'z') b = static_cast<std::uint8_t>(b - 'a' + 'A');

  std::string echo(reply.begin() + kEchoPosition - 1, reply.begin() + kEchoPosition - 1 + kEchoWidth);
  if (trim_blanks(echo) != c) return {};

  std::string place = cut_field(reply, kPlacePosition, kPlaceWidth);
  if (!place.empty()) place += ' ';
  std::string region = cut_field(reply, kRegionPosition, kRegionWidth);
  if (!region.empty()) region += ' ';
  bool canadian = !c.empty() && c[0] == 'V';
  // Both widths include the 00h: at most six characters for a V call and five for others, so the
  // size test below passes exactly five.
  std::string postal = cut_field(reply, kPostalPosition, canadian ? kPostalWidthV : kPostalWidth);
  std::string postal_text;
  if (!canadian && postal.size() >= 5) postal_text = postal_code_text(service, id, postal);
  // The text goes into an entry line: a control byte would break the line
  // and a comma makes pelmor reject it, whatever service answered.
  std::string text = place + region + postal_text + postal;
  for (char& ch : text)
    if (static_cast<unsigned char>(ch) < 32 || ch == 127 || ch == ',') ch = ' ';
  return {text, false, ""};
}

}  // namespace hl
