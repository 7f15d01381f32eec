// ModelManifest: the descriptor "Manifest.xml" of one web app among the
// resources (www/apps/<application>/Manifest.xml). Each child element of
// the root is one field, its element name the key and its text content the
// value; the root element's name is not checked.
#pragma once

#include <memory>
#include <optional>
#include <string>

class ModelManifest {
 public:
  // Fields that default to the empty text (descriptor to "0") when their
  // element is missing; an element present but empty gives "".
  std::string uid;
  std::string folder;
  std::string name;
  std::string descriptor = "0";
  std::string version;
  std::string appType;  // app-type
  // Fields that are missing when their element is.
  std::optional<std::string> usesSdk;      // uses-sdk
  std::optional<std::string> usesFeature;  // uses-feature
  std::optional<std::string> requisite;
  std::optional<std::string> supportsScreens;
  std::optional<std::string> icon;
  std::optional<std::string> entry;
  // The directory that holds the manifest file.
  std::string root;

  // The descriptor of a web app, relative to the resources.
  static constexpr const char* kManifestPathFormat = "www/apps/%@/Manifest.xml";

  // Reads and parses the file at the full path; nothing when it cannot be
  // read or is not well-formed XML.
  static std::shared_ptr<ModelManifest> manifestWithXmlFile(const std::string& path);

  // The entry page relative to the container's web folder:
  // "apps/<folder>/www/<entry>".
  std::string fullEntryPath() const;
};
