// SPDX-License-Identifier: GPL-3.0-or-later
// A resident service that plays a script: each exchange checks the
// registers and the request bytes it is given and answers with given bytes.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "common/multiplex.h"

namespace hl::test {

struct Exchange {
  std::uint16_t expect_ax = 0;
  std::vector<std::uint8_t> expect_request;  // empty: not checked
  std::uint16_t answer_ax = 0;
  std::vector<std::uint8_t> reply;  // written from the first byte of the reply buffer
};

class ScriptedService : public MultiplexService {
 public:
  void expect(Exchange e) { script_.push_back(std::move(e)); }
  void call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) override;

  std::size_t calls() const { return calls_.size(); }
  const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
  const std::vector<Registers>& calls_made() const { return calls_; }
  std::size_t left() const { return script_.size(); }
  // When the script has run out: answer the installation check as absent
  // instead of failing the test.
  void absent_when_done() { absent_when_done_ = true; }

 private:
  std::deque<Exchange> script_;
  std::vector<Registers> calls_;
  std::vector<std::vector<std::uint8_t>> requests_;
  bool absent_when_done_ = false;
};

// The bytes of request 1 (the call-sign query) for call as passed.
std::vector<std::uint8_t> request_one(const std::string& call);

// The bytes of request 2 (the postal-code query) for a five-character code.
std::vector<std::uint8_t> request_two(const std::string& five);

// Builds a reply-1 buffer: blanks, with the echo at positions 41-46 and the
// place, region and postal code fields at 121, 142 and 145 (1-based), each
// ended by 00h where it leaves room.
std::vector<std::uint8_t> reply_one(const std::string& echo, const std::string& place, const std::string& region,
                                    const std::string& postal);

}  // namespace hl::test
