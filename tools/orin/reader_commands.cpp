#include "tools/orin/reader_commands.h"

#include <algorithm>
#include <memory>
#include <mutex>

#include "tools/orin/host.h"

namespace orin {

namespace {

struct ReaderFamilies {
  std::mutex mutex;
  std::vector<ReaderFamily> families;
  // The family whose reader is in, if any.
  const ReaderFamily* plugged = nullptr;
};

ReaderFamilies& readerFamilies() {
  static auto* families = new ReaderFamilies();  // lives as long as the host
  return *families;
}

std::string readerUsage() {
  std::string usage = "reader plug FAMILY      a simulated card reader goes in (";
  auto& r = readerFamilies();
  std::lock_guard lock(r.mutex);
  for (std::size_t i = 0; i < r.families.size(); ++i) usage += (i ? ", " : "") + r.families[i].name;
  usage += ")\n  reader unplug           it comes out";
  for (const auto& family : r.families) {
    for (const auto& line : family.usage) usage += "\n  reader " + line;
  }
  return usage;
}

std::string runReaderCommand(const std::vector<std::string>& words) {
  if (words.empty()) return "reader needs plug FAMILY, unplug or what the plugged reader does";
  auto& r = readerFamilies();
  const std::string& verb = words[0];
  const std::vector<std::string> rest(words.begin() + 1, words.end());
  if (verb == "plug") {
    if (rest.empty()) return "reader plug needs the reader's family";
    const ReaderFamily* family = nullptr;
    for (const auto& f : r.families) {
      if (f.name == rest[0]) family = &f;
    }
    if (!family) return "no reader family \"" + rest[0] + "\"";
    if (r.plugged) r.plugged->unplug();
    r.plugged = nullptr;
    std::string error = family->plug(std::vector<std::string>(rest.begin() + 1, rest.end()));
    if (error.empty()) r.plugged = family;
    return error;
  }
  for (const auto& family : r.families) {
    const auto& own = family.ownVerbs;
    if (std::find(own.begin(), own.end(), verb) != own.end()) return family.command(verb, rest);
  }
  if (!r.plugged) return "no reader is plugged in";
  if (verb == "unplug") {
    r.plugged->unplug();
    r.plugged = nullptr;
    return "";
  }
  return r.plugged->command(verb, rest);
}

}  // namespace

void addReaderFamily(ReaderFamily family) {
  auto& r = readerFamilies();
  std::lock_guard lock(r.mutex);
  r.families.push_back(std::move(family));
}

void addReaderCommands(Host& host) {
  host.addCommand("reader", readerUsage(), [](const std::vector<std::string>& words, Host::Done done) {
    done(runReaderCommand(words));
  });
}

}  // namespace orin
