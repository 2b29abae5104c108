// SPDX-License-Identifier: GPL-3.0-or-later
// JNOS keeps each mail area as one file <area>.txt in mbox form under
// spool/mail (an area with a "." in its name in sub-folders): per message a
// "From " line, the header lines, an empty line, the body with its routing
// lines first. Its own first header, "Received: ... with SMTP", goes on in a
// line "\tid AA<n> ; <date>": n, from one counter for the whole system,
// orders the messages. JNOS appends to an area while <area>.lck stands
// beside it; the binary <area>.ind indexes are no messages.
#include <set>
#include <string>

#include "common/text.h"
#include "scanner/mailbox_stores.h"

namespace hl {

namespace {

constexpr long long kJnosCounterCycle = 1000000000;
// Areas named with up to this many dots are read from their sub-folders.
constexpr int kAreaFolderDepth = 8;

bool starts_message(std::string_view line) { return has_prefix(line, "From "); }

// Follows one message's header lines to the id on a continuation line of
// its first Received: header.
class FirstReceivedId {
 public:
  // One header line (not the empty line that ends the header).
  void take(std::string_view line) {
    if (place_ == Place::before && has_prefix(line, "Received:")) {
      place_ = Place::in;
    } else if (place_ == Place::in && !line.empty() && (line[0] == '\t' || line[0] == ' ')) {
      if (std::optional<long long> id = jnos_message_id(line); id && id_ < 0) id_ = *id;
    } else if (place_ == Place::in) {
      place_ = Place::after;
    }
  }
  // The id, or -1 while none was found.
  long long id() const { return id_; }
  void restart() {
    place_ = Place::before;
    id_ = -1;
  }

 private:
  enum class Place { before, in, after } place_ = Place::before;
  long long id_ = -1;
};

// The area file in hand, kept open from one message to the next: messages
// in order of their ids mostly follow one another in an area.
class AreaCursor {
 public:
  // Puts the cursor at line (0-based) of the file at path.
  void go_to(FileSystem& fs, const std::string& path, long long line) {
    if (path != path_ || !reader_ || at_ > line) {
      reader_ = fs.open_lines(path);
      path_ = path;
      at_ = 0;
      given_back_.reset();
    }
    std::string skipped;
    while (at_ < line && read(skipped)) {
    }
  }
  bool read(std::string& line) {
    if (given_back_) {
      line = std::move(*given_back_);
      given_back_.reset();
    } else if (!reader_ || !reader_->next_line(line)) {
      return false;
    }
    ++at_;
    return true;
  }
  void give_back(std::string line) {
    given_back_ = std::move(line);
    --at_;
  }

 private:
  std::string path_;
  std::unique_ptr<LineReader> reader_;
  long long at_ = 0;  // the line that read gives next
  std::optional<std::string> given_back_;
};

// One message's lines, up to the "From " line of the next.
class MessageLines : public LineReader {
 public:
  explicit MessageLines(AreaCursor& cursor) : cursor_(cursor) {}
  bool next_line(std::string& line) override {
    if (ended_ || !cursor_.read(line)) return false;
    if (starts_message(line)) {
      cursor_.give_back(std::move(line));
      line.clear();
      ended_ = true;
      return false;
    }
    return true;
  }

 private:
  AreaCursor& cursor_;
  bool ended_ = false;
};

class JnosStore : public MessageStore {
 public:
  JnosStore(FileSystem& fs, std::string msg_dir) : fs_(fs), msg_dir_(std::move(msg_dir)) {}

  NewMessages list_new(const StoreQuestion& question) override {
    std::vector<StoredMessage> all;
    std::set<std::string> held;
    add_areas(msg_dir_, "", 0, question, all, held);
    ChoiceRules rules;
    // One counter for the whole system, 0 again after 999999999: the ids
    // after the last message's in its order are the new ones.
    rules.cycle = kJnosCounterCycle;
    rules.being_written = [&](const StoredMessage& m) { return held.count(m.path) > 0; };
    return choose_new(std::move(all), question, rules);
  }

  std::unique_ptr<LineReader> open(const StoredMessage& message) override {
    if (!fs_.exists(message.path)) return nullptr;
    cursor_.go_to(fs_, message.path, message.first_line);
    if (at_message(message.number)) return std::make_unique<MessageLines>(cursor_);
    // JNOS writes an area anew when a message in it is killed, so the
    // message may stand elsewhere now (or be gone): looked for from the top.
    cursor_.go_to(fs_, message.path, 0);
    std::string line;
    while (cursor_.read(line)) {
      if (!starts_message(line)) continue;
      cursor_.give_back(std::move(line));
      if (at_message(message.number)) return std::make_unique<MessageLines>(cursor_);
    }
    return nullptr;
  }

 private:
  // Reads the "From " line and the header at the cursor: true when they are
  // those of the message numbered id, the cursor then at its body.
  bool at_message(long long id) {
    std::string line;
    if (!cursor_.read(line) || !starts_message(line)) return false;
    FirstReceivedId header;
    while (cursor_.read(line) && !line.empty()) {
      if (starts_message(line)) {
        cursor_.give_back(std::move(line));
        break;
      }
      header.take(line);
    }
    return header.id() == id;
  }

  void add_areas(const std::string& folder, const std::string& relative, int depth, const StoreQuestion& question,
                 std::vector<StoredMessage>& all, std::set<std::string>& held) {
    for (const std::string& name : fs_.list(folder + "*.txt")) {
      std::string path = folder + name;
      std::string area = path.substr(0, path.size() - 4);
      if (fs_.exists(area + ".lck") || still_being_written(fs_.modified_time(path), question.run_began))
        held.insert(path);
      add_messages(path, relative + name, all);
    }
    // A symbolic link to a folder above would lead round for ever.
    if (depth == kAreaFolderDepth) return;
    for (const std::string& sub : fs_.list_folders(folder))
      if (!sub.empty()) add_areas(below(folder, sub), relative + sub + "/", depth + 1, question, all, held);
  }

  void add_messages(const std::string& path, const std::string& name, std::vector<StoredMessage>& all) {
    auto lines = fs_.open_lines(path);
    std::string line;
    long long at = -1, start = 0;
    bool in_header = false, listed = false;
    FirstReceivedId header;
    while (lines->next_line(line)) {
      ++at;
      if (starts_message(line)) {
        start = at;
        in_header = true;
        listed = false;
        header.restart();
      } else if (in_header && line.empty()) {
        in_header = false;
      } else if (in_header) {
        header.take(line);
        if (header.id() >= 0 && !listed) {
          all.push_back({header.id(), name, "AA" + std::to_string(header.id()), path, start});
          listed = true;
        }
      }
    }
  }

  FileSystem& fs_;
  std::string msg_dir_;
  AreaCursor cursor_;
};

}  // namespace

std::optional<long long> jnos_message_id(std::string_view continuation) {
  std::size_t at = continuation.find("id AA");
  if (at == std::string_view::npos) return std::nullopt;
  std::string_view rest = continuation.substr(at + 5);
  std::size_t digits = rest.find_first_not_of("0123456789");
  if (digits == std::string_view::npos) digits = rest.size();
  if (digits == 0 || digits > 18) return std::nullopt;
  long long n = 0;
  for (char c : rest.substr(0, digits)) n = n * 10 + (c - '0');
  return n;
}

std::unique_ptr<MessageStore> make_jnos_store(FileSystem& fs, const std::string& msg_dir) {
  return std::make_unique<JnosStore>(fs, msg_dir);
}

}  // namespace hl
