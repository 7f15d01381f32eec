// A bundle of its own for a test: the application's resources with the
// files of tests/app/shell/fixtures/bundle (Info.plist, OEM.plist,
// StationHouse.json) laid over them, in the test's data root.
#pragma once

#include <filesystem>
#include <string>

#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"

inline std::string useFixtureBundle(const platform::TestEnvironment& env) {
  namespace fs = std::filesystem;
  fs::path root = fs::path(env.dataRoot()) / "fixture-bundle";
  fs::path source = platform::TestEnvironment::sourceRoot();
  const auto options = fs::copy_options::recursive | fs::copy_options::overwrite_existing;
  fs::copy(source / "resources", root, options);
  fs::copy(source / "tests/app/shell/fixtures/bundle", root, options);
  platform::Bundle::setMainBundleRoot(root.string());
  return root.string();
}
