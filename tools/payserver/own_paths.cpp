/*
 * Turns each path in use into a place: its resolved name and, when something is there, its device
 * and inode. Each place is compared with those before it, and only then are the files to be
 * written looked at for what they hold. The first clash ends the check.
 */
#include "tools/payserver/own_paths.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "tools/payserver/state_files.h"

namespace payserver {

namespace {

namespace fs = std::filesystem;

struct Place {
  std::string what;
  std::string path;
  bool written = false;
  bool ofTheState = false;  // the state or one of its companions
  std::string name;         // in its folder as the links to it lead
  std::optional<std::pair<dev_t, ino_t>> file;  // when there is one
};

Place placeOf(std::string what, const std::string& path, bool written, bool ofTheState) {
  Place place{std::move(what), path, written, ofTheState, {}, {}};
  std::error_code ignored;
  const fs::path given(path);
  // Only the folder's links are resolved, and parts of it may be missing. With /a a link to /b,
  // /a/key and /b/key both get the name /b/key; a bare file name is taken in the current folder.
  const fs::path folder = fs::weakly_canonical(given.has_parent_path() ? given.parent_path() : fs::path("."), ignored);
  place.name = (folder / given.filename()).lexically_normal().string();
  struct stat status {};
  // lstat gives a link's own inode, not its target's. When it fails, `file` stays empty and the
  // name alone decides.
  if (::lstat(path.c_str(), &status) == 0) place.file = std::make_pair(status.st_dev, status.st_ino);
  return place;
}

}  // namespace

bool checkOwnPathsApart(const OwnPaths& paths, std::string* error) {
  std::vector<Place> places;
  if (!paths.state.empty()) {
    places.push_back(placeOf("the state", paths.state, false, true));
    const char* companions[] = {"the state's write-ahead log", "the index of the state's log",
                                "the state's rollback journal"};
    // Labels and suffixes pair by index: this catches a changed count, not a changed order.
    static_assert(std::size(StateFiles::kCompanions) == std::size(companions));
    for (std::size_t i = 0; i < std::size(companions); ++i)
      places.push_back(placeOf(companions[i], paths.state + StateFiles::kCompanions[i], false, true));
  }
  for (const auto& [what, path] : paths.written)
    if (!path.empty()) places.push_back(placeOf(what, path, true, false));
  for (const auto& [what, path] : paths.read)
    if (!path.empty()) places.push_back(placeOf(what, path, false, false));

  auto refused = [&](const Place& place, const std::string& why) {
    if (error) *error = place.what + " " + place.path + " " + why + ": refused";
    return false;
  };
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& place = places[i];
    for (std::size_t j = 0; j < i; ++j) {
      const Place& earlier = places[j];
      if (place.ofTheState && earlier.ofTheState) continue;
      // Two empty optionals compare equal: without the test of `place.file`, any two missing files
      // would pass for one.
      if (place.name == earlier.name || (place.file && place.file == earlier.file))
        return refused(place, "is " + earlier.what + (earlier.path == place.path ? "" : " " + earlier.path));
    }
  }
  // Nothing of this process holds any of them yet: they may be opened to
  // be looked at, and closed.
  for (const Place& place : places) {
    // The state is entered as not written, or an existing database would be refused here as its
    // own state.
    if (!place.written) continue;
    if (StateFiles::namedAsCompanion(place.path))
      return refused(place, StateFiles::kNamedAsCompanion);
    if (const auto kind = StateFiles::kindOf(place.path); kind != StateFiles::Kind::None)
      return refused(place, StateFiles::told(kind));
  }
  return true;
}

}  // namespace payserver
