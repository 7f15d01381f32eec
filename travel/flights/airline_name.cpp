/*
 * Finds the airline by testing each code of the table as a prefix, because the codes' length is
 * not assumed.
 */
#include "travel/flights/airline_name.h"

#include <variant>

#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/text.h"
#include "platform/foundation/value.h"

std::string airName(const std::string& flight) {
  auto path = platform::Bundle::main()->pathForResource("Air2Code", "plist");
  if (!path) return flight;
  auto read = platform::plist::readFile(*path);
  // A read that gave no value leaves this pointer null.
  const auto* table = std::get_if<platform::Value>(&read);
  if (!table || !table->is_object()) return flight;
  for (const auto& [code, name] : table->items()) {
    // An empty code would begin every flight number and so must be passed over.
    if (!code.empty() && platform::text::hasPrefix(flight, code))
      return platform::asString(name) + flight;
  }
  return flight;
}
