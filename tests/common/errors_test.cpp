// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace hl {
namespace {

// Checks two mappings: error_message turns an error number into its text, and
// error_number_for_errno turns an errno value into such a number. The table is the full set of
// numbers that have a text, and this test reads it both ways: a number given a text in the code
// needs a row here, and a row needs its text there. Number 53 is the one row whose text carries
// the file name.
TEST(ErrorMessage, EveryListedNumberHasItsText) {
  struct Case {
    int number;
    const char* text;
  } cases[] = {
      {1, "NEXT without FOR"},
      {2, "Syntax error"},
      {3, "RETURN without GOSUB"},
      {4, "Out of DATA"},
      {5, "Illegal function call"},
      {6, "Overflow"},
      {7, "Out of memory"},
      {8, "Label not defined"},
      {9, "Subscript out of range"},
      {10, "Duplicate definition"},
      {11, "Division by zero"},
      {12, "Illegal in direct mode"},
      {13, "Type mismatch"},
      {14, "Out of string space"},
      {15, "String formula too complex"},
      {16, "Cannot continue"},
      {17, "Function not defined"},
      {18, "No RESUME"},
      {19, "RESUME without error"},
      {24, "Device timeout"},
      {25, "Device fault"},
      {26, "FOR without NEXT"},
      {27, "Out of paper"},
      {29, "WHILE without WEND"},
      {30, "WEND without WHILE"},
      {33, "Duplicate label"},
      {35, "Subprogram NOT defined"},
      {37, "Argument-count mismatch"},
      {38, "Array NOT defined"},
      {40, "Variable required"},
      {50, "FIELD overflow"},
      {51, "Internal error"},
      {52, "Bad file name or number"},
      {53, "File NOT found   { X.Y }"},
      {54, "Bad file mode"},
      {55, "File already open"},
      {56, "FIELD statement active"},
      {57, "Device I/O error"},
      {58, "File already exists"},
      {59, "Bad record length"},
      {61, "Disk full"},
      {62, "Input past end of file"},
      {63, "Bad record number"},
      {64, "Bad file name"},
      {67, "Too many files"},
      {68, "Device unavailable"},
      {69, "Communication-buffer overflow"},
      {70, "Permission denied"},
      {71, "Disk not ready"},
      {72, "Disk-media error"},
      {73, "Feature unavailable"},
      {74, "Rename across disks"},
      {75, "Path/File access error"},
      {76, "Path not found"},
      {80, "Feature removed"},
      {81, "Invalid name"},
      {82, "Table not found"},
      {83, "Index not found"},
      {84, "Invalid column"},
      {85, "No current record"},
      {86, "Duplicate value for unique index"},
      {87, "Invalid operation on null index"},
      {88, "Database needs repair"},
  };
  // The same name goes in with every number, which shows that the texts other than 53's leave it
  // out.
  for (const auto& c : cases) EXPECT_EQ(error_message(c.number, "X.Y"), c.text) << "number " << c.number;
  // Every other number has no text.
  for (int n = -1; n <= 300; ++n) {
    // The sweep runs past 255, so a lookup that cut its number to a byte would show up: 257 would
    // come back with the text of 1.
    bool listed = false;
    for (const auto& c : cases) listed = listed || c.number == n;
    if (!listed) {
      EXPECT_EQ(error_message(n, "X.Y"), "") << "number " << n;
    }
  }
}

TEST(ErrorMessage, UnlistedNumbersGiveTheEmptyText) {
  // Written out apart from the table on purpose: a row added there takes its number out of the
  // sweep, but not out of this list.
  for (int n : {0, 20, 21, 22, 23, 28, 31, 32, 34, 36, 39, 41, 49, 60, 65, 66, 77, 78, 79, 89, 255, -1})
    EXPECT_EQ(error_message(n, "X"), "") << "number " << n;
}

// The text has a blank on each side of the name, so an empty name leaves two.
TEST(ErrorMessage, FileNotFoundWithEmptyName) { EXPECT_EQ(error_message(53, ""), "File NOT found   {  }"); }

// ENOENT alone does not tell a missing file from a missing folder; the second argument picks 76
// over 53. ENOTDIR gives 76 without it.
TEST(ErrnoMapping, PlainMeaningsOfTheMessages) {
  EXPECT_EQ(error_number_for_errno(ENOENT), 53);
  EXPECT_EQ(error_number_for_errno(ENOENT, true), 76);
  EXPECT_EQ(error_number_for_errno(ENOTDIR), 76);
  EXPECT_EQ(error_number_for_errno(ENOSPC), 61);
  EXPECT_EQ(error_number_for_errno(EACCES), 70);
  EXPECT_EQ(error_number_for_errno(EROFS), 70);
  EXPECT_EQ(error_number_for_errno(EIO), 57);
}

}  // namespace
}  // namespace hl
