// SPDX-License-Identifier: GPL-3.0-or-later
// The multiplex call through which a resident service is reached: a register
// block goes in and comes back, and for the calls that pass buffers DS:SI
// points at the request and ES:DI at the reply buffer, which the service
// fills in place.
#pragma once

#include <cstdint>
#include <span>

namespace hl {

struct Registers {
  std::uint16_t ax = 0, bx = 0, cx = 0, dx = 0, bp = 0, si = 0, di = 0, flags = 0, ds = 0, es = 0;
  std::uint8_t ah() const { return static_cast<std::uint8_t>(ax >> 8); }
  std::uint8_t al() const { return static_cast<std::uint8_t>(ax & 0xFF); }
};

class MultiplexService {
 public:
  virtual ~MultiplexService() = default;
  // request and reply are empty for the installation check.
  virtual void call(Registers& regs, std::span<const std::uint8_t> request, std::span<std::uint8_t> reply) = 0;
};

// No resident program: nothing answers, so the registers come back unchanged.
class AbsentService : public MultiplexService {
 public:
  void call(Registers&, std::span<const std::uint8_t>, std::span<std::uint8_t>) override {}
};

}  // namespace hl
