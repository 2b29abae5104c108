// SPDX-License-Identifier: GPL-3.0-or-later
// The libFuzzer entry of one target; FUZZ_BODY names its body.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tests/fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  hl::fuzz::FUZZ_BODY(std::string_view(reinterpret_cast<const char*>(data), size));
  return 0;
}
