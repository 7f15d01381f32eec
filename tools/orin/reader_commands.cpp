/*
 * Runs the "reader" command by finding the family a line is meant for and calling the functions
 * that family supplied. The families are collected first, in one shared table; the command is then
 * added with a help text built from them, and each line is carried out under the table's mutex. A
 * jack reader and a Bluetooth reader can be present together, so the table remembers which came
 * last. Errors travel as strings, and an empty one means success.
 */
#include "tools/orin/reader_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "tests/sim/persons_act.h"
#include "tools/orin/host.h"

namespace orin {

namespace {

// The three pointers point into the vector, so a family added while a reader is present could
// leave them dangling. The active one equals one of the other two, and is null only when both are.
struct ReaderFamilies {
  std::mutex mutex;
  std::vector<ReaderFamily> families;
  // The family whose reader is in, if any.
  const ReaderFamily* plugged = nullptr;
  // The family whose Bluetooth reader is in range, if any.
  const ReaderFamily* inRange = nullptr;
  // Where the other verbs go: the reader that came last.
  const ReaderFamily* active = nullptr;
};

ReaderFamilies& readerFamilies() {
  static auto* families = new ReaderFamilies();  // lives as long as the host
  return *families;
}

// The names of the families that have what `has` asks, joined.
std::string familyNames(const std::vector<ReaderFamily>& families, bool (*has)(const ReaderFamily&)) {
  std::string names;
  for (const auto& f : families) {
    if (has(f)) names += (names.empty() ? "" : ", ") + f.name;
  }
  return names;
}

// A family counts as having a reader by the function it filled in: an empty std::function converts
// to false.
bool hasJackReader(const ReaderFamily& f) { return static_cast<bool>(f.plug); }
bool hasBleReader(const ReaderFamily& f) { return static_cast<bool>(f.bleAdd); }

// A family's help line ("plug tavro MODEL        what it does", the
// words apart from what they do by two spaces or more; a line break and
// spaces go on with what they do) as a form of the command.
Host::Form readerForm(const std::string& line) {
  // Whichever separator comes first ends the words: "card remove", then spaces, has its gap at 11
  // and becomes "reader card remove". With neither, the whole line is the words and the
  // description stays empty.
  const std::size_t gap = std::min(line.find("  "), line.find('\n'));
  Host::Form form{"reader " + line.substr(0, gap), ""};
  std::size_t at = gap == std::string::npos ? gap : line.find_first_not_of(' ', gap);
  while (at != std::string::npos && at < line.size()) {
    // When the gap is itself a line break, the first pass adds an empty piece, so the text still
    // starts without a break.
    const std::size_t end = std::min(line.find('\n', at), line.size());
    form.does += (form.does.empty() ? "" : "\n") + line.substr(at, end - at);
    at = end < line.size() ? line.find_first_not_of(' ', end + 1) : std::string::npos;
  }
  return form;
}

// Locks the mutex itself, so it must not be called from runReaderCommand, which runs with that
// mutex held.
std::vector<Host::Form> readerUsage() {
  auto& r = readerFamilies();
  std::lock_guard lock(r.mutex);
  std::vector<Host::Form> forms = {
      {"reader plug FAMILY", "a simulated card reader goes in (" + familyNames(r.families, hasJackReader) + ")"},
      {"reader unplug", "it comes out"}};
  const std::string ble = familyNames(r.families, hasBleReader);
  if (!ble.empty()) {
    forms.push_back({"reader ble add FAMILY", "a simulated Bluetooth reader comes in range (" + ble + ")"});
    forms.push_back({"reader ble remove", "it goes out of range"});
  }
  for (const auto& family : r.families) {
    for (const auto& line : family.usage) forms.push_back(readerForm(line));
  }
  return forms;
}

// Needs the mutex held by the caller and at least one word.
std::string runReaderCommand(const std::vector<std::string>& words) {
  auto& r = readerFamilies();
  const std::string& verb = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (verb == "plug") {
    if (rest.empty()) return "reader plug needs the reader's family";
    const ReaderFamily* family = nullptr;
    for (const auto& f : r.families) {
      // Testing the function as well as the name lets a jack family and a Bluetooth family share a
      // name.
      if (f.name == rest[0] && f.plug) family = &f;
    }
    if (!family) return "no reader family \"" + rest[0] + "\"";
    // For "reader plug emv old" this holds just "old".
    const std::vector<std::string> words(rest.begin() + 1, rest.end());
    if (family->plugRefusal) {
      if (std::string refusal = family->plugRefusal(words); !refusal.empty()) return refusal;
    }
    // The old reader leaves only once the new one is not refused. If plugging then fails, the jack
    // stays empty and the active reader is the Bluetooth one, if any. The comparison must come
    // before the pointer is cleared.
    if (r.plugged) r.plugged->unplug();
    if (r.active == r.plugged) r.active = r.inRange;
    r.plugged = nullptr;
    std::string error = family->plug(words);
    if (error.empty()) r.plugged = r.active = family;
    return error;
  }
  if (verb == "ble") {
    if (rest.empty() || (rest[0] != "add" && rest[0] != "remove")) return "reader ble needs add FAMILY or remove";
    if (rest[0] == "remove") {
      if (rest.size() > 1) return "reader ble remove takes no more words";
      if (!r.inRange) return "no Bluetooth reader is in range";
      r.inRange->bleRemove();
      if (r.active == r.inRange) r.active = r.plugged;
      r.inRange = nullptr;
      return "";
    }
    if (rest.size() < 2) return "reader ble add needs the reader's family";
    const ReaderFamily* family = nullptr;
    for (const auto& f : r.families) {
      if (f.name == rest[1] && f.bleAdd) family = &f;
    }
    if (!family) return "no Bluetooth reader family \"" + rest[1] + "\"";
    const std::vector<std::string> words(rest.begin() + 2, rest.end());
    if (family->bleAddRefusal) {
      if (std::string refusal = family->bleAddRefusal(words); !refusal.empty()) return refusal;
    }
    if (r.inRange) r.inRange->bleRemove();
    if (r.active == r.inRange) r.active = r.plugged;
    r.inRange = nullptr;
    std::string error = family->bleAdd(words);
    if (error.empty()) r.inRange = r.active = family;
    return error;
  }
  // Comes after "plug" and "ble", so no family can claim those two; if two families claim a verb,
  // the one added first gets it.
  for (const auto& family : r.families) {
    const auto& own = family.ownVerbs;
    if (std::find(own.begin(), own.end(), verb) != own.end()) return family.command(verb, rest);
  }
  if (verb == "unplug") {
    if (!rest.empty()) return "reader unplug takes no more words";
    if (!r.plugged) return "no reader is plugged in";
    r.plugged->unplug();
    if (r.active == r.plugged) r.active = r.inRange;
    r.plugged = nullptr;
    return "";
  }
  if (!r.active) return "no reader is plugged in";
  return r.active->command(verb, rest);
}

}  // namespace

std::string nothingWaitedFor(const std::string& step, const std::string& now) {
  return step + ": nothing was waiting for it (" + now + ")";
}

void addReaderFamily(ReaderFamily family) {
  auto& r = readerFamilies();
  std::lock_guard lock(r.mutex);
  r.families.push_back(std::move(family));
}

void addReaderCommands(Host& host) {
  // The help is built once, here, so families must be added before this call to appear in it.
  host.addCommand("reader", {1, Host::kAnyWords, readerUsage()},
                  [](const std::vector<std::string>& words, Host::Done done) {
                    std::string error;
                    {
                      const sim::PersonsAct act("the simulated reader answers what was done at it");
                      std::lock_guard lock(readerFamilies().mutex);
                      error = runReaderCommand(words);
                    }
                    // Called after the mutex is released, so that a callback leading to another
                    // reader command does not deadlock.
                    done(error);
                  });
}

}  // namespace orin
