// SPDX-License-Identifier: GPL-3.0-or-later
// Every seed and every input of a past finding, run through its target's
// body in the ordinary test build: a fault found once stays found.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/fuzz/fuzz_check.h"

namespace hl::fuzz {
namespace {

namespace fs = std::filesystem;

void replay(const std::string& target, void (*body)(std::string_view)) {
  raise_on_failure();
  fs::path dir = fs::path(CORPUS_DIR) / target;
  ASSERT_TRUE(fs::is_directory(dir)) << dir;
  int inputs = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    std::ifstream f(e.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << f.rdbuf();
    ++inputs;
    try {
      body(bytes.str());
    } catch (const std::exception& broken) {
      ADD_FAILURE() << e.path().filename().string() << ": " << broken.what();
    }
  }
  EXPECT_GT(inputs, 0) << dir;
}

TEST(FuzzCorpus, Harvest) { replay("harvest", harvest_one); }
TEST(FuzzCorpus, Settings) { replay("settings", settings_one); }
TEST(FuzzCorpus, PelmorLine) { replay("pelmor_line", pelmor_line_one); }
TEST(FuzzCorpus, Reconcile) { replay("reconcile", reconcile_one); }
TEST(FuzzCorpus, CallbookImport) { replay("callbook_import", callbook_import_one); }
TEST(FuzzCorpus, Store) { replay("store", store_one); }

}  // namespace
}  // namespace hl::fuzz
