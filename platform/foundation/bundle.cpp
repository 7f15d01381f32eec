/*
 * Finds files under a resources directory and reads its Info.plist. A lookup tries the exact path
 * first, then an index of the whole tree by file name; image lookup runs that search for each
 * scale and extension until one hits. The index and the property list are built on first use under
 * the bundle's mutex and kept for its lifetime, so later changes on disk go unseen. Changing the
 * main root discards the shared bundle, and the next main() builds a fresh one.
 */
#include "platform/foundation/bundle.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <variant>
#include <vector>

#include "platform/foundation/log.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/source_tree.h"
#include "platform/foundation/value.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr const char* kBundleLogTag = "Bundle";

std::mutex& mainRootMutex() {
  static std::mutex m;
  return m;
}

// Read and written only with mainRootMutex held.
std::string& mainRoot() {
  static std::string root = sourceTree() + "/resources";
  return root;
}

Singleton<Bundle>& mainBundle() {
  static Singleton<Bundle> instance;
  return instance;
}

// Names from callers stay inside the bundle: no absolute paths and no "..".
bool staysInside(std::string_view part) {
  if (!part.empty() && part.front() == '/') return false;
  // Compares whole parts between slashes: "icons/../x" is refused for its middle part, while
  // "a..b.png" passes.
  std::size_t start = 0;
  while (start <= part.size()) {
    std::size_t end = part.find('/', start);
    if (end == std::string_view::npos) end = part.size();
    if (part.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string lowercaseAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::shared_ptr<Bundle> Bundle::main() {
  return mainBundle().get([] {
    std::string root;
    {
      // Copies the root under the lock, which is released before the bundle is built.
      std::lock_guard lock(mainRootMutex());
      root = mainRoot();
    }
    return std::make_shared<Bundle>(std::move(root));
  });
}

void Bundle::setMainBundleRoot(const std::string& root) {
  {
    std::lock_guard lock(mainRootMutex());
    mainRoot() = root.empty() ? sourceTree() + "/resources" : root;
  }
  // Must follow the store above, or a bundle built in between would keep the old root.
  mainBundle().reset();
}

Bundle::Bundle(std::string root) : root_(std::move(root)) {
  while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
}

std::optional<std::string> Bundle::pathForResource(std::string_view name, std::string_view type,
                                                   std::string_view directory) const {
  if (name.empty()) return std::nullopt;
  if (!type.empty() && type.front() == '.') type.remove_prefix(1);
  std::string filename(name);
  if (!type.empty()) {
    filename += '.';
    filename += type;
  }
  // Checked after the type is appended, so a type containing "/../" is refused as well.
  if (!staysInside(filename) || !staysInside(directory)) return std::nullopt;

  const std::string direct = pathJoin(pathJoin(root_, directory), filename);
  std::error_code ec;
  // A directory of that name also counts here, whereas the index holds regular files only.
  if (fs::exists(direct, ec)) return direct;

  // Anywhere else in the bundle, by the file name alone.
  const std::size_t slash = filename.rfind('/');
  // Any directory part is dropped: a miss for "a/logo.png" can be answered by "b/logo.png". The
  // match is case-sensitive.
  const std::string base = slash == std::string::npos ? filename : filename.substr(slash + 1);
  // The reference outlives the lock taken in index() because the map is never changed once built.
  const auto& files = index();
  auto it = files.find(base);
  if (it == files.end()) return std::nullopt;
  return it->second;
}

std::optional<Bundle::ImageFile> Bundle::pathForImage(std::string_view name, double scale) const {
  if (name.empty()) return std::nullopt;
  std::string base(name);
  std::vector<std::string> extensions = {"png", "jpg"};
  const std::size_t dot = base.rfind('.');
  const std::size_t slash = base.rfind('/');
  // The dot must come after the last slash: in "v1.2/icon" it belongs to the directory, not to an
  // extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
    const std::string extension = lowercaseAscii(base.substr(dot + 1));
    if (extension == "png" || extension == "jpg" || extension == "jpeg") {
      extensions = {base.substr(dot + 1)};
      base.erase(dot);
    }
  }

  // The asked scale first, then the nearest others; between two equally
  // near, the larger (an image scaled down looks better than one scaled up).
  const int wanted = std::clamp(static_cast<int>(scale + 0.5), 1, 3);
  std::vector<int> scales = {1, 2, 3};
  // A scale of 2 gives the order 2, 3, 1; a scale of 1 gives 1, 2, 3.
  std::stable_sort(scales.begin(), scales.end(), [wanted](int a, int b) {
    const int da = std::abs(a - wanted);
    const int db = std::abs(b - wanted);
    return da != db ? da < db : a > b;
  });

  // Scale is the outer loop, so a jpg at the nearer scale beats a png at a farther one.
  for (int s : scales) {
    const std::string suffix = s == 1 ? "" : "@" + std::to_string(s) + "x";
    for (const std::string& extension : extensions) {
      if (auto path = pathForResource(base + suffix + "." + extension)) {
        return ImageFile{*path, static_cast<double>(s)};
      }
    }
  }
  return std::nullopt;
}

Value Bundle::infoDictionary() const {
  std::lock_guard lock(mutex_);
  // A missing or unreadable file is remembered as an empty object too, so it is neither read nor
  // logged again.
  if (!info_) {
    Value info = Value::object();
    const std::string path = pathJoin(root_, "Info.plist");
    if (fileExists(path)) {
      auto result = plist::readFile(path);
      if (auto* value = std::get_if<Value>(&result); value && value->is_object()) {
        info = std::move(*value);
      } else if (auto* error = std::get_if<plist::Error>(&result)) {
        ORIN_LOG(Warning, kBundleLogTag, "unreadable Info.plist: " + error->message);
      }
    }
    info_ = std::make_unique<Value>(std::move(info));
  }
  return *info_;
}

Value Bundle::infoValue(std::string_view key) const {
  Value info = infoDictionary();
  // The pointer leads into the local copy, so the value is copied out before that goes.
  if (const Value* v = member(info, key)) return *v;
  return Value();
}

std::string Bundle::bundleIdentifier() const { return asString(infoValue("CFBundleIdentifier")); }

std::string Bundle::displayName() const {
  std::string name = asString(infoValue("CFBundleDisplayName"));
  if (name.empty()) name = asString(infoValue("CFBundleName"));
  return name;
}

std::string Bundle::shortVersion() const {
  return asString(infoValue("CFBundleShortVersionString"));
}

const std::map<std::string, std::string>& Bundle::index() const {
  std::lock_guard lock(mutex_);
  if (!index_) {
    // Every file by name; where a name occurs twice, the shallower path
    // wins, then the first in path order.
    std::vector<std::pair<int, std::string>> files;
    std::error_code ec;
    fs::recursive_directory_iterator it(root_, fs::directory_options::skip_permission_denied, ec);
    // An error while walking ends the loop, and the index keeps what was found so far.
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      // Kept apart from the walk's own error: a file whose type can't be read is skipped without
      // ending the walk.
      std::error_code typeError;
      if (it->is_regular_file(typeError)) files.emplace_back(it.depth(), it->path().string());
    }
    std::sort(files.begin(), files.end());
    auto map = std::make_unique<std::map<std::string, std::string>>();
    for (const auto& [depth, path] : files) {
      // emplace leaves an existing entry alone, which is what lets the first path in sorted order
      // win.
      map->emplace(fs::path(path).filename().string(), path);
    }
    index_ = std::move(map);
  }
  return *index_;
}

}  // namespace platform
