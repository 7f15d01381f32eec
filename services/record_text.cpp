/*
 * Reads one record value as display text, with a visible placeholder when it is missing.
 */
#include "services/record_text.h"

#include "platform/foundation/value.h"

std::string recordText(const platform::Value& record, std::string_view key) {
  const platform::Value* value = platform::member(record, key);
  return value ? platform::textOf(*value) : std::string("(null)");
}
