// SPDX-License-Identifier: GPL-3.0-or-later
#include "maint/run_options.h"

#include "common/program_shell.h"
#include "common/text.h"
#include "hfile/entry.h"
#include "maint/pelmor.h"

namespace hl::maint {

namespace {

// One keystroke, upper-cased; Enter becomes the prompt's default when it
// has one. Input that has run out ends the run as a quit would.
char read_answer(Session& s, char enter_default = 0) {
  // Callers can test k as a real key after the next line, because input_ended throws. With
  // enter_default left at 0, Enter is returned as itself and no default is put in its place.
  int k = s.console.read_key();
  if (k == kEndOfInput) input_ended(s);
  if (k == kEnterKey && enter_default) return enter_default;
  if (k >= 'a' && k <= 'z') k = k - 'a' + 'A';
  return static_cast<char>(k);
}

// Moves along the row the cursor is already on, so the caller's last line_at or write_line decides
// where the typing appears. The text is returned as typed, without upper-casing.
std::string read_entry(Session& s, int col) {
  s.console.move_to(s.console.cursor().row, col);
  auto line = s.console.read_line();
  if (!line) input_ended(s);
  return *line;
}

// Ends the row after writing, so successive calls put their texts on successive rows.
void line_at(Console& c, int col, std::string_view text) {
  c.write_at_column(col, text);
  c.end_line();
}

std::string work_dir_from_environment(Session& s) {
  // TEMP as on DOS, then TMPDIR as on Unix.
  auto temp = s.ctx.getenv("TEMP");
  // A variable that is set but empty counts as unset, which also keeps dir.back() below from being
  // called on an empty string.
  if (!temp || temp->empty()) temp = s.ctx.getenv("TMPDIR");
  if (!temp || temp->empty()) return "";
  std::string dir = *temp;
  // Without a separator the work files would land beside the directory.
  if (dir.back() != '/' && dir.back() != '\\') dir += '/';
  // "/tmp" comes back as "/tmp/", and "/tmp/" is unchanged, so a file name can be appended
  // directly.
  return dir;
}

void draw_dialog_one(Session& s, const std::string& work_dir) {
  Console& c = s.console;
  c.set_colors(kDialogForeground, kDialogBackground);
  c.clear();
  c.end_line();
  line_at(c, 13, std::string(kBanner) + " ");
  c.end_line();
  line_at(c, 10, "  The process may be speeded up by the use of a Ram-Drive");
  line_at(c, 10, "The output of this program will be a file called Hlookup.new");
  line_at(c, 10, "and will appear in the directory you select, temporary files");
  line_at(c, 10, "*.HLF will be created & sorted in this directory as well");
  line_at(c, 10, "Make sure you copy Hlookup.new to the proper Filename.ext as");
  line_at(c, 10, "shown for your Hlookup.qx in Parms.qx when completed");
  // The row is fixed before the optional lines, so whatever follows starts from the same place
  // whether or not a directory was detected.
  c.move_to(12, 10);
  if (!work_dir.empty()) {
    line_at(c, 10, "A temporary directory has been detected in your enviornment");
    line_at(c, 10, "This directory " + work_dir + " will be used if selected below");
  }
  c.end_line();
  line_at(c, 5, "NOTE ! All files with an extension of .HLF will be altered or destroyed");
  c.end_line();
  line_at(c, 10, "       Do you wish to have the files created in");
  line_at(c, 10, "The <D>efault <T>emporary <A>nother directory or <Q>uit ? ");
}

// On entry o.work_dir holds the directory found in the environment, which the dialog offers as T;
// on return it holds the choice. An unknown key draws the whole screen again.
void dialog_work_dir(Session& s, RunOptions& o) {
  const std::string temp_dir = o.work_dir;
  for (;;) {
    draw_dialog_one(s, temp_dir);
    switch (read_answer(s, 'D')) {
      case 'D':
        o.work_dir.clear();
        return;
      case 'T':
        // When neither TEMP nor TMPDIR gave a directory, temp_dir is empty and T comes to the same
        // as D: file names without a prefix.
        o.work_dir = temp_dir;
        return;
      case 'A':
        line_at(s.console, 10, "What is the Full path & directory you wish to use ?  end with \\");
        // An existing folder typed without its separator gets one, as the
        // folders of PARMS.QX do: else the files would land beside it.
        o.work_dir = folder_prefix(s.fs, read_entry(s, 10));
        return;
      case 'Q':
        // quit_run throws, so control does not run on into the default case.
        quit_run(s);
      default:
        break;  // redraw
    }
  }
}

void dialog_input_file(Session& s, RunOptions& o) {
  Console& c = s.console;
  c.end_line();
  line_at(c, 10, "Do you wish to input a Filename.ext other than Hlookup.qx or is it");
  line_at(c, 10, "in a Path other than the default directory ? <Y>es <N>o <Q>uit ?");
  for (;;) {
    switch (read_answer(s, 'N')) {
      case 'N':
        o.input_file = kLookupFile;
        return;
      case 'Y':
        line_at(c, 10, "What is the Full path & Filename.ext you wish to use ? ");
        o.input_file = read_entry(s, 10);
        return;
      case 'Q':
        quit_run(s);
      default:
        // Leaves just the switch: the loop waits for another key with the question still on the
        // screen, where dialog_work_dir would redraw.
        break;
    }
  }
}

void dialog_date_mode(Session& s, RunOptions& o) {
  Console& c = s.console;
  // Positions the text without clearing, so the screen must already be blank; read_run_options
  // clears it before this dialog.
  c.move_to(5, 1);
  c.write_line("    The following date parameters only refer to dates added by the Veskel");
  c.write_line();
  c.write_line("   " + std::string(71, '-'));
  c.write_line();
  c.write_line("   How do you wish Pelmor to handle dates:");
  c.write_line();
  c.write_line("   <U>pdate any undated files with todays date ?  < DEFAULT >");
  c.write_line();
  c.write_line("   <T>odays date on each file ?");
  c.write_line();
  c.write_line("   <I>gnore dates completly ?");
  c.write_line();
  c.write_line("   <R>emove all dates on all files ?");
  c.write_line();
  c.write_line("   <Q>uit Pelmor at this time ?");
  c.write_line("             <U>pdate <T>oday <I>gnore <R>emove <Q>uit ?");
  for (;;) {
    char k = read_answer(s, 'U');
    std::string confirmation;
    switch (k) {
      case 'Q':
        quit_run(s);
      case 'U':
        confirmation = "All previously undated files will contain todays date";
        break;
      case 'T':
        // Needs today_stamp, which read_run_options fills in before it calls this dialog.
        confirmation = "All files will contain this date " + o.today_stamp;
        break;
      case 'I':
        confirmation = "Dates ( if they exist ) will be ignored";
        break;
      case 'R':
        confirmation = "All Veskel dates will be removed";
        break;
      default:
        continue;
    }
    o.date_mode = date_mode_for_key(k);
    c.clear();
    // The confirmation stays on the screen: dialog_purge writes its question below it without
    // clearing.
    c.move_to(10, 10);
    c.write_line(confirmation);
    return;
  }
}

void purge_date_entry(Session& s, RunOptions& o, int today_full) {
  Console& c = s.console;
  c.write_line();
  c.write_line("   Enter the date you wish to use, files earlier than this will be deleted");
  c.write_line("          Use the format YRMODA as in 940512 for May 12, 1994");
  // Counts refused dates over the whole entry. A valid date declined with N does not add to it,
  // and nothing sets it back to zero.
  int retries = 0;
  for (;;) {
    c.move_to(20, 1);
    c.write_line(std::string(70, ' '));
    c.move_to(21, 20);
    auto typed = c.read_line();
    if (!typed) input_ended(s);
    if (*typed == "Q") quit_run(s);
    if (purge_date_refused(*typed, today_full)) {
      // Refusals one to three make retries 1, 2 and 3, which ring the bell and ask again; the next
      // makes it 4, above the limit of 3, and ends the run with status 0 like any other quit.
      if (++retries > kPurgeRetryLimit) quit_run(s);
      c.bell();
      line_at(c, 10, std::string(60, ' '));
      continue;
    }
    line_at(c, 10, " Delete all files before " + *typed + " <Y>es  <N>o  <Q>uit ?");
    char k = read_answer(s);
    if (k == 'Q') quit_run(s);
    if (k == 'N') {
      // line_at left the cursor on the row below the question, so one row up is the question
      // itself. With a six-digit date it is 53 characters long, which the 65 blanks cover.
      c.move_to(c.cursor().row - 1, 10);
      c.write(std::string(65, ' '));
      continue;
    }
    // The cast cannot lose digits, because purge_date_refused has turned down values beyond 32
    // bits. What is kept is the value as typed, 940512 for the prompt's example, not the full date
    // used in the check.
    o.purge_date = static_cast<std::int32_t>(whole_value(*typed));
    return;
  }
}

void dialog_purge(Session& s, RunOptions& o, int today_full) {
  Console& c = s.console;
  c.write_line();
  c.write_line(" Do you wish to remove files that have not been updated since a certain date ?");
  c.write_line();
  c.write_line("      Only files containing Veskel dates will be affected by this process");
  c.write_line();
  c.write_line("                             <Y>es <N>o <Q>uit");
  for (;;) {
    switch (read_answer(s, 'N')) {
      case 'N':
        // purge_date keeps its initial 0, which means no purge.
        return;
      case 'Q':
        quit_run(s);
      case 'Y':
        purge_date_entry(s, o, today_full);
        return;
      default:
        break;
    }
  }
}

}  // namespace

// Expects the key in upper case, as read_answer delivers it; 'u' would give none.
DateMode date_mode_for_key(char key) {
  switch (key) {
    case 'U':
      return DateMode::update;
    case 'T':
      return DateMode::today;
    case 'I':
      return DateMode::ignore;
    case 'R':
      return DateMode::remove;
    default:
      return DateMode::none;
  }
}

bool purge_date_refused(const std::string& typed, int today_full) {
  // Tested before the value is used, so an oversized number is refused whatever date its digits
  // might suggest.
  if (whole_value_exceeds_32_bits(typed)) return true;
  auto date = full_date_of(whole_value(typed));
  // The test for no date comes first because the comparisons dereference it. Both limits are
  // themselves accepted: 19810101 passes, and so does today's date.
  return !date || *date < kEarliestPurgeDate || *date > today_full;
}

// Leaves by exception, so it can be called from any depth of the dialogs and no caller has to pass
// a result back. saved_cursor must have been set before the first question.
void quit_run(Session& s) {
  s.console.clear();
  s.console.move_to(s.saved_cursor.row, s.saved_cursor.col);
  throw RunEnds{0};
}

void input_ended(Session& s) {
  s.console.clear();
  s.console.move_to(s.saved_cursor.row, s.saved_cursor.col);
  // Written after the screen is cleared, so that clearing does not wipe the message, and flushed
  // before the exception leaves.
  s.ctx.err << pelmor_text().name << ": the input ended before the questions were answered; nothing was written\n"
            << std::flush;
  throw RunEnds{kInputEndedStatus};
}

RunOptions read_run_options(Session& s) {
  RunOptions o;
  o.work_dir = work_dir_from_environment(s);
  // One A anywhere in the command tail, in either case, selects automatic mode and skips every
  // dialog.
  if (to_upper(s.ctx.command_tail).find('A') != std::string::npos) {
    o.automatic = true;
    // Drops the directory from the environment, so an automatic run works in the current one. The
    // date mode, stamp and purge date keep their initial values, which leave dates alone and purge
    // nothing.
    o.work_dir.clear();
    o.input_file = kLookupFile;
    std::string status = "SRV>:" + std::string(kBanner) + " Processing Hlookup.qx" + std::string(20, ' ');
    s.console.show_status(status.substr(0, kStatusWidth));
    return o;
  }
  dialog_work_dir(s, o);
  dialog_input_file(s, o);
  s.console.clear();
  // The clock is read once, so the stamp and the latest purge date allowed agree even when
  // midnight passes during the dialogs.
  DateTime today = s.ctx.clock.now();
  o.today_stamp = yymmdd(today);
  // 10 March 2025 gives 20250000 + 300 + 10 = 20250310, so full dates compare in calendar order as
  // plain integers.
  int today_full = today.year * 10000 + today.month * 100 + today.day;
  dialog_date_mode(s, o);
  dialog_purge(s, o, today_full);
  return o;
}

}  // namespace hl::maint
