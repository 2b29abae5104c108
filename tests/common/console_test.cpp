// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/console.h"

#include <gtest/gtest.h>

#include "tests/support/virtual_screen.h"

namespace hl {
namespace {

TEST(VisibleText, ControlCharactersNeverPassRaw) {
  EXPECT_EQ(visible_text("a\x1b[2Jb\x07\x7f", true), "a?[2Jb??");
  EXPECT_EQ(visible_text("\xfb", true), "√");
  EXPECT_EQ(visible_text("\xfb", false), "v");  // the check mark's ASCII stand-in
  EXPECT_EQ(visible_text("\x9b", true), "¢");
  EXPECT_EQ(visible_text("\x9b\xc4", false), "??");
}

TEST(VirtualScreen, PositionsWrapsAndScrolls) {
  test::VirtualScreen screen({5, 1});
  screen.write_at(24, 1, std::string(79, 'x'));
  EXPECT_EQ(screen.cursor(), (Position{24, 80}));
  screen.write_at(24, 69, "QX12.MSG   ");
  EXPECT_EQ(screen.text_at(24, 69, 11), "QX12.MSG   ");
  screen.move_to(25, 1);
  screen.write_line("bottom");
  EXPECT_EQ(screen.row_trimmed(24), "bottom");
  EXPECT_EQ(screen.row_trimmed(25), "");
  screen.write_at(1, 1, "a\x1b");
  EXPECT_EQ(screen.text_at(1, 1, 2), "a?");
}

}  // namespace
}  // namespace hl

namespace hl {
namespace {

TEST(VirtualScreen, EchoLinesScrollAboveTheStatusLineWhichStays) {
  test::VirtualScreen screen({20, 1});
  screen.write_at(1, 1, "top");
  screen.show_status("STATUS");
  for (int i = 1; i <= 6; ++i) screen.write_echo_line("echo " + std::to_string(i));
  // The last line stands on row 23, the earlier ones above it; row 24 keeps
  // the status line, and the cursor stays where the status line left it.
  EXPECT_EQ(screen.row_trimmed(18), "echo 1");
  EXPECT_EQ(screen.row_trimmed(23), "echo 6");
  EXPECT_EQ(screen.row_trimmed(24), "STATUS");
  EXPECT_EQ(screen.row_trimmed(1), "");
  EXPECT_EQ(screen.cursor(), (Position{24, 7}));
}

}  // namespace
}  // namespace hl
