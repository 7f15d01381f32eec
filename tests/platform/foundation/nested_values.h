// Values nested to a given depth, for the tests of the nesting limit.
#pragma once

#include <string>
#include <utility>

#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"

namespace platform::nested_values {

// A value `depth` deep: arrays and dictionaries in turn around `bottom`.
inline Value nested(int depth, Value bottom = "底") {
  for (int i = 0; i < depth; ++i) {
    bottom = i % 2 ? Value{{"k", std::move(bottom)}} : Value::array({std::move(bottom)});
  }
  return bottom;
}

// The value's element as it stands in a property list, for documents
// written by hand around it.
inline std::string plistElement(const Value& v) {
  std::string xml = plist::serialize(v);
  xml = xml.substr(xml.find('\n', xml.find("<plist")) + 1);
  return xml.substr(0, xml.rfind("</plist>"));
}

}  // namespace platform::nested_values
