// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>

#include "common/errors.h"

namespace hl::test {

// The number of the NumberedError that f raises, or 0 when it raises none.
inline int error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const NumberedError& e) {
    return e.number();
  }
  return 0;
}

}  // namespace hl::test
