// DataCenter: texts kept in the user defaults by key, and the dictionary
// of button items under "KEY_BTN_ITEM". Each access holds the class lock
// and each write is flushed at once. Nothing in the application uses it
// yet.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/value_fwd.h"

class DataCenter {
 public:
  DataCenter() = delete;

  // Stores the text under the key; no text removes the key.
  static void setValue(const std::optional<std::string>& value, const std::string& key);
  // The text under the key; nothing when there is none (or no text).
  static std::optional<std::string> getValue(const std::string& key);

  // The button items (a dictionary; anything else changes nothing), and
  // the stored ones (an empty dictionary when there are none).
  static void setButtonItems(const platform::Value& items);
  static platform::Value getButtonItems();
};
