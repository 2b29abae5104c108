/*
 * Carries out SORT, DEL and REN command lines in process, through FileSystem calls. run splits off
 * the verb, compares it in upper case, checks the parameters and hands over to sort, del or ren.
 * These catch NumberedError themselves and turn it into a console message, and fail pairs such a
 * message with the result 1, so a caller sees a result code rather than a file error. sort also
 * tries to empty or remove an output it could not complete, so that it does not look finished.
 */
#include "maint/commands.h"

#include <algorithm>
#include <vector>

#include "common/errors.h"
#include "common/text.h"
#include "hfile/entry.h"

namespace hl::maint {

namespace {

bool has_wildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Blank-separated words; a word in double quotes may hold blanks.
std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i == text.size()) break;
    std::string w;
    if (text[i] == '"') {
      std::size_t end = text.find('"', i + 1);
      // An unclosed quote takes the rest of the text; i then passes the end by one, which the loop
      // test allows for.
      if (end == std::string_view::npos) end = text.size();
      w = text.substr(i + 1, end - i - 1);
      i = end + 1;
    } else {
      std::size_t end = text.find(' ', i);
      if (end == std::string_view::npos) end = text.size();
      w = text.substr(i, end - i);
      i = end;
    }
    out.push_back(std::move(w));
  }
  return out;
}

}  // namespace

int InProcessCommandRunner::fail(const std::string& message) {
  console_.write_line(message);
  return 1;
}

int InProcessCommandRunner::run(const std::string& command_line) {
  std::string line = trim_blanks(command_line);
  std::size_t cut = line.find(' ');
  std::string verb = to_upper(line.substr(0, cut));
  std::string rest = cut == std::string::npos ? std::string() : trim_blanks(line.substr(cut + 1));
  if (verb == "SORT") {
    // "< in > out": names are taken whole, blanks included.
    if (!has_prefix(rest, "< ")) return fail("SORT: input redirection missing");
    // The first " > " ends the input name: in "< a b > c" it stands at 5, giving "a b" and "c".
    std::size_t gt = rest.find(" > ");
    if (gt == std::string::npos) return fail("SORT: output redirection missing");
    std::string input = trim_blanks(rest.substr(2, gt - 2));
    std::string output = trim_blanks(rest.substr(gt + 3));
    if (input.empty() || output.empty()) return fail("SORT: file name missing");
    return sort(input, output);
  }
  if (verb == "DEL") {
    if (rest.empty()) return fail("Required parameter missing");
    // The rest is one name, so blanks need no quotes; in REN, with two names, they do.
    return del(rest);
  }
  if (verb == "REN") {
    auto w = words(rest);
    if (w.size() != 2) return fail("Required parameter missing");
    return ren(w[0], w[1]);
  }
  return fail("Bad command or file name");
}

int InProcessCommandRunner::sort(const std::string& input, const std::string& output) {
  // The redirection empties the output first, as a shell's would.
  try {
    // Emptying comes before reading, so input and output must be different files, or the lines are
    // lost.
    fs_.open_writer(output, WriteMode::truncate)->close();
  } catch (const NumberedError& e) {
    // What is there is an earlier sort's output: it must not pass for this one.
    try {
      fs_.remove(output);
    } catch (const NumberedError&) {
    }
    return fail("SORT: " + error_message(e.number(), output));
  }
  try {
    std::vector<std::string> lines;
    auto reader = fs_.open_lines(input);
    std::string l;
    while (reader->next_line(l)) lines.push_back(l);
    reader.reset();
    std::sort(lines.begin(), lines.end());  // char_traits compares bytes as unsigned
    auto out = fs_.open_writer(output, WriteMode::truncate);
    for (const auto& s : lines) {
      out->write(s);
      out->write(kLineEnd);
    }
    out->close();
    return 0;
  } catch (const NumberedError& e) {
    // Leave nothing that could pass for a sorted file.
    try {
      fs_.open_writer(output, WriteMode::truncate)->close();
    } catch (const NumberedError&) {
      try {
        fs_.remove(output);
      } catch (const NumberedError&) {
      }
    }
    // The output is opened for writing, so a missing file points to the input; other errors name
    // the output.
    return fail("SORT: " + error_message(e.number(), e.number() == kFileNotFound ? input : output));
  } catch (const std::bad_alloc&) {
    // Unwinding has already freed the lines read so far, so there is memory again for emptying the
    // output.
    try {
      fs_.open_writer(output, WriteMode::truncate)->close();
    } catch (const NumberedError&) {
    }
    return fail("SORT: Out of memory");
  }
}

int InProcessCommandRunner::del(const std::string& target) {
  try {
    if (!has_wildcard(target)) {
      if (!fs_.exists(target)) return fail("File not found");
      fs_.remove(target);
      return 0;
    }
    auto [dir, pattern] = split_directory(target);
    auto names = fs_.list(target);
    if (names.empty()) return fail("File not found");
    // list gives names without their directory. A failure part way leaves the earlier files
    // deleted and is reported under the whole pattern.
    for (const auto& n : names) fs_.remove(dir + n);
    return 0;
  } catch (const NumberedError& e) {
    return fail("DEL: " + error_message(e.number(), target));
  }
}

int InProcessCommandRunner::ren(const std::string& from, const std::string& to) {
  try {
    std::string target = to;
    // A bare new name takes the old one's directory: W/A.TXT to B.TXT gives W/B.TXT. The tests
    // below then see the full target.
    if (split_directory(to).first.empty()) target = split_directory(from).first + to;
    if (has_wildcard(from) || has_wildcard(target)) return fail("REN: wildcards are not supported");
    if (!fs_.exists(from)) return fail("Duplicate file name or file not found");
    // Asked before rename, so an existing target is refused rather than replaced.
    if (fs_.exists(target)) return fail("Duplicate file name or file not found");
    fs_.rename(from, target);
    return 0;
  } catch (const NumberedError& e) {
    return fail("REN: " + error_message(e.number(), from));
  }
}

}  // namespace hl::maint
