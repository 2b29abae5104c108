// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/scripted_service.h"

#include <gtest/gtest.h>

namespace hl::test {

// Plays back queued exchanges: each call is recorded, then takes the front exchange, checks the
// registers and request against it, and fills in the reply and AX. With the script empty it fails
// the test or, after absent_when_done, returns with the registers untouched. The builders below
// make request and reply bytes for such scripts.
void ScriptedService::call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) {
  calls_.push_back(regs);
  requests_.emplace_back(request.begin(), request.end());
  if (script_.empty()) {
    if (!absent_when_done_) ADD_FAILURE() << "unexpected multiplex call, AX=" << std::hex << regs.ax;
    return;
  }
  Exchange e = std::move(script_.front());
  script_.pop_front();
  EXPECT_EQ(regs.ax, e.expect_ax) << "AX of call " << calls_.size();
  EXPECT_EQ(regs.bx, 0);
  EXPECT_EQ(regs.cx, 0);
  EXPECT_EQ(regs.dx, 0);
  EXPECT_EQ(regs.bp, 0);
  EXPECT_EQ(regs.flags, 0);
  if (!e.expect_request.empty()) {
    EXPECT_EQ(std::vector<std::uint8_t>(request.begin(), request.end()), e.expect_request)
        << "request bytes of call " << calls_.size();
  }
  // Copies up to the shorter of the two; the rest of the caller's buffer keeps its bytes.
  for (std::size_t i = 0; i < e.reply.size() && i < reply.size(); ++i) reply[i] = e.reply[i];
  regs.ax = e.answer_ax;
}

std::vector<std::uint8_t> request_one(const std::string& call) {
  std::vector<std::uint8_t> r = {0x04, 0, 0, 0, 0, 0x3F};
  r.insert(r.end(), call.begin(), call.end());
  // The call goes in unpadded, so the length varies with it: six characters give 6 + 6 + 500 + 1 =
  // 513 bytes.
  r.insert(r.end(), 500, ' ');
  r.push_back(0);
  return r;
}

std::vector<std::uint8_t> request_two(const std::string& five) {
  std::vector<std::uint8_t> r = {0x15, 0, 0, 0};
  r.insert(r.end(), five.begin(), five.end());
  r.insert(r.end(), 4, 0);
  r.insert(r.end(), 50, ' ');
  r.push_back(0);
  return r;
}

std::vector<std::uint8_t> reply_one(const std::string& echo, const std::string& place, const std::string& region,
                                    const std::string& postal) {
  std::vector<std::uint8_t> r(600, ' ');
  // pos1 counts from 1. "NY" at 142 with width 3 fills r[141] and r[142] and puts 0 in r[143];
  // text that fills the width gets no 0, and longer text is cut.
  auto put = [&](std::size_t pos1, std::size_t width, const std::string& text, bool terminate) {
    for (std::size_t i = 0; i < text.size() && i < width; ++i) r[pos1 - 1 + i] = static_cast<std::uint8_t>(text[i]);
    if (terminate && text.size() < width) r[pos1 - 1 + text.size()] = 0;
  };
  put(41, 6, echo, false);
  put(121, 21, place, true);
  put(142, 3, region, true);
  put(145, 7, postal, true);
  return r;
}

}  // namespace hl::test
