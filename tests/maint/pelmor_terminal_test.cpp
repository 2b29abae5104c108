// SPDX-License-Identifier: GPL-3.0-or-later
// The real pelmor binary on a pseudo-terminal: single keys without Enter,
// keys that send several bytes, Ctrl-C and Ctrl-Z at a prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "tests/support/pty.h"
#include "tests/support/station.h"

namespace hl::maint::test {
namespace {

constexpr const char* kQuestionOne = "<A>nother directory or <Q>uit ? ";
constexpr const char* kBanner = "Pelmor V2.13B ";
using hl::test::kContinued;

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// pelmor in a station folder on a pseudo-terminal, the cursor query
// answered with row 7, column 3. With job_control it runs in a process
// group of its own, as a shell runs it, so that Ctrl-Z really stops it.
hl::test::TerminalOptions pelmor_terminal(bool job_control = false) {
  hl::test::TerminalOptions options;
  options.answer_column = 3;
  options.env = hl::test::unset({"TEMP"});
  options.job_control = job_control;
  return options;
}

class PelmorTerminal : public ::testing::Test {
 protected:
  void SetUp() override { station.write("HLOOKUP.QX", "N0XYZ .#A 940101\r\n"); }
  hl::test::Station station;
};

TEST_F(PelmorTerminal, KeysWorkWithoutEnterAndEveryKeystrokeIsOneKey) {
  hl::test::TerminalSession p(PELMOR_BINARY, {}, station.dir(), pelmor_terminal());
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output();
  p.send("\x1b[D");  // Left arrow: an other key, not "D"
  ASSERT_TRUE(p.wait_for(kQuestionOne, 2)) << p.output();
  p.send("\xc3\xa4");  // one character, two bytes
  ASSERT_TRUE(p.wait_for(kQuestionOne, 3)) << p.output();
  p.send("\x1bOP");  // F1
  ASSERT_TRUE(p.wait_for(kQuestionOne, 4)) << p.output();
  p.send("q");
  hl::test::TerminalRun r = p.finish();
  int status = r.wait_status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(count_of(r.output, kBanner), 4u);
  EXPECT_EQ(r.output.find("Do you wish to input a Filename.ext"), std::string::npos);
  EXPECT_TRUE(r.canonical_after);
  // The quit clears the screen and puts the cursor back where the run started.
  EXPECT_EQ(r.output.substr(r.output.rfind("\x1b[2J")).rfind("\x1b[2J\x1b[H\x1b[7;3H", 0), 0u);
  EXPECT_EQ(station.files(), std::vector<std::string>{"HLOOKUP.QX"});
}

TEST_F(PelmorTerminal, CtrlCAtAPromptGivesTheTerminalBackWithItsColours) {
  hl::test::TerminalSession p(PELMOR_BINARY, {}, station.dir(), pelmor_terminal());
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output();
  EXPECT_NE(p.output().find("\x1b[93;104m"), std::string::npos);  // yellow on light blue
  p.send("\x03");
  hl::test::TerminalRun r = p.finish();
  int status = r.wait_status;
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_TRUE(r.canonical_after);
  std::size_t reset = r.output.rfind("\x1b[0m");
  ASSERT_NE(reset, std::string::npos);
  EXPECT_GT(reset, r.output.rfind("\x1b[93;104m"));
}

TEST_F(PelmorTerminal, CtrlZAtAPromptHandsBackACookedTerminalAndResumesRaw) {
  hl::test::TerminalSession p(PELMOR_BINARY, {}, station.dir(), pelmor_terminal(true));
  ASSERT_TRUE(p.wait_for(kQuestionOne)) << p.output();
  p.send("\x1a");
  ASSERT_TRUE(p.wait_for(kContinued)) << p.output();
  p.send("q");  // no Enter: the prompt reads single keys again
  hl::test::TerminalRun r = p.finish();
  int status = r.wait_status;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << p.output();
  EXPECT_TRUE(r.canonical_after);
  // Colours reset for the shell while stopped, and set again after.
  std::size_t stop = r.output.find(kContinued);
  EXPECT_NE(r.output.rfind("\x1b[0m", stop), std::string::npos);
  EXPECT_NE(r.output.find("\x1b[93;104m", stop), std::string::npos);
}

}  // namespace
}  // namespace hl::maint::test
