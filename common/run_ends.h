// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a run ends early without a failure: the step that ends it has
// said what there was to say and put the screen right; the program shell
// then returns the status, past the error trap.
#pragma once

namespace hl {

struct RunEnds {
  int status;
};

}  // namespace hl
