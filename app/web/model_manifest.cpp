/*
 * Turns a web app's descriptor file into a ModelManifest. The root's child elements are first
 * collected into a table by name and the known names are then copied into fields, so their order
 * in the file does not matter and unknown elements are ignored.
 */
#include "app/web/model_manifest.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <map>

#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"

namespace {

struct XmlDocDeleter {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};

// The text is copied before xmlFree because libxml2 hands the buffer over to the caller; a null
// result becomes the empty text.
std::string contentOf(xmlNode* node) {
  xmlChar* c = xmlNodeGetContent(node);
  std::string out = c ? reinterpret_cast<const char*>(c) : "";
  xmlFree(c);
  return out;
}

}  // namespace

std::shared_ptr<ModelManifest> ModelManifest::manifestWithXmlFile(const std::string& path) {
  auto bytes = platform::readFile(path);
  if (!bytes) return nullptr;
  // Entities are not expanded and nothing is fetched from the network.
  std::unique_ptr<xmlDoc, XmlDocDeleter> doc(
      xmlReadMemory(bytes->data(), static_cast<int>(bytes->size()), nullptr, nullptr,
                    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  xmlNode* top = doc ? xmlDocGetRootElement(doc.get()) : nullptr;
  if (!top) return nullptr;

  std::map<std::string, std::string> table;
  for (xmlNode* child = top->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE || !child->name) continue;
    // A repeated element overwrites the earlier one, so the last wins.
    table[reinterpret_cast<const char*>(child->name)] = contentOf(child);
  }

  auto manifest = std::make_shared<ModelManifest>();
  // A missing key leaves the field's default, which is how descriptor stays "0".
  auto text = [&](const char* key, std::string& field) {
    if (auto it = table.find(key); it != table.end()) field = it->second;
  };
  auto optional = [&](const char* key, std::optional<std::string>& field) {
    if (auto it = table.find(key); it != table.end()) field = it->second;
  };
  auto slash = path.find_last_of('/');
  // The length 1 keeps the slash of a file in the root directory: "/Manifest.xml" gives "/", while
  // "/a/b/Manifest.xml" gives "/a/b".
  manifest->root =
      slash == std::string::npos ? std::string() : path.substr(0, slash == 0 ? 1 : slash);
  text("uid", manifest->uid);
  text("folder", manifest->folder);
  text("name", manifest->name);
  text("descriptor", manifest->descriptor);
  text("version", manifest->version);
  optional("uses-sdk", manifest->usesSdk);
  optional("uses-feature", manifest->usesFeature);
  text("app-type", manifest->appType);
  optional("requisite", manifest->requisite);
  optional("supportsScreens", manifest->supportsScreens);
  optional("icon", manifest->icon);
  optional("entry", manifest->entry);
  return manifest;
}

std::string ModelManifest::fullEntryPath() const {
  return platform::format("apps/%@/www/%@", folder, entry);
}
