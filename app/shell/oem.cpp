/*
 * Reads the edition dictionary once into a shared object and answers look-ups with copies from it.
 */
#include "app/shell/oem.h"

#include <variant>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"

namespace {

platform::Value readEditionFile() {
  auto path = platform::Bundle::main()->pathForResource("OEM", "plist");
  if (!path) return platform::Value::object();
  auto read = platform::plist::readFile(*path);
  auto* value = std::get_if<platform::Value>(&read);
  // Anything but a dictionary becomes an empty one, so data() is an object in every case.
  if (!value || !value->is_object()) return platform::Value::object();
  return std::move(*value);
}

}  // namespace

OEM::OEM() : data_(std::make_unique<platform::Value>(readEditionFile())) {}

// Defined here because the header only forward-declares the value type, which the owning pointer
// must see whole to delete.
OEM::~OEM() = default;

std::shared_ptr<OEM> OEM::shareInstance() {
  static platform::Singleton<OEM> shared;
  return shared.get([] { return std::make_shared<OEM>(); });
}

platform::Value OEM::valueFor(std::string_view key) {
  const platform::Value* value = platform::member(shareInstance()->data(), key);
  return value ? *value : platform::Value();
}

platform::Value OEM::alldata() { return shareInstance()->data(); }
