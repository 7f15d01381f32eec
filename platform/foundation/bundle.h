// The application bundle: the resources directory with the edition file,
// property lists, tables, layouts, images and web apps.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/foundation/value_fwd.h"

namespace platform {

class Bundle {
 public:
  // The main bundle, rooted at the directory given by setMainBundleRoot
  // (default: the "resources" directory of the source tree).
  static std::shared_ptr<Bundle> main();
  static void setMainBundleRoot(const std::string& root);

  explicit Bundle(std::string root);

  const std::string& resourcePath() const { return root_; }

  // "name.type" in the bundle's root or, when `directory` is given, in that
  // subdirectory; a name may also carry its extension with an empty type.
  // Falls back to the first file of that name anywhere in the bundle.
  std::optional<std::string> pathForResource(std::string_view name, std::string_view type = {},
                                             std::string_view directory = {}) const;

  struct ImageFile {
    std::string path;
    double scale;  // 1, 2 or 3
  };
  // An image by name (with or without ".png"/".jpg"), preferring the
  // variant for `scale` ("name@2x.png"), then the nearest other variant.
  std::optional<ImageFile> pathForImage(std::string_view name, double scale = 2) const;

  // Values of Info.plist.
  Value infoDictionary() const;
  Value infoValue(std::string_view key) const;
  std::string bundleIdentifier() const;
  std::string displayName() const;   // CFBundleDisplayName, else CFBundleName
  std::string shortVersion() const;  // CFBundleShortVersionString

 private:
  const std::map<std::string, std::string>& index() const;

  std::string root_;
  mutable std::mutex mutex_;
  mutable std::unique_ptr<std::map<std::string, std::string>> index_;
  mutable std::unique_ptr<Value> info_;
};

}  // namespace platform
