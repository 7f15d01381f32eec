// The wrapper dictionary: the argument record of every generic call and
// generic callback of the EMV stack, with its fixed keys, the typed getters
// through which every layer reads it, and the converters from global values
// to the typed delegate's 0-based enumerations.
#pragma once

#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/foundation/value.h"
#include "readers/first_vendor/emv/global/global_emv_enum.h"

inline constexpr const char* kKey_Wrapper_CallbackName = "kKey_Wrapper_CallbackName";
inline constexpr const char* kKey_Wrapper_FunctionName = "kKey_Wrapper_FunctionName";
inline constexpr const char* kKey_Wrapper_EnumValue1 = "kKey_Wrapper_EnumValue1";
inline constexpr const char* kKey_Wrapper_EnumValue2 = "kKey_Wrapper_EnumValue2";
inline constexpr const char* kKey_Wrapper_IntValue1 = "kKey_Wrapper_IntValue1";
inline constexpr const char* kKey_Wrapper_IntValue2 = "kKey_Wrapper_IntValue2";
inline constexpr const char* kKey_Wrapper_IntValue3 = "kKey_Wrapper_IntValue3";
inline constexpr const char* kKey_Wrapper_BoolStatus1 = "kKey_Wrapper_BoolStatus1";
inline constexpr const char* kKey_Wrapper_StringData1 = "kKey_Wrapper_StringData1";
inline constexpr const char* kKey_Wrapper_StringData2 = "kKey_Wrapper_StringData2";
inline constexpr const char* kKey_Wrapper_StringData3 = "kKey_Wrapper_StringData3";
inline constexpr const char* kKey_Wrapper_DictData = "kKey_Wrapper_DictData";
inline constexpr const char* kKey_Wrapper_ArrayData1 = "kKey_Wrapper_ArrayData1";
inline constexpr const char* kKey_Wrapper_ArrayData2 = "kKey_Wrapper_ArrayData2";
inline constexpr const char* kKey_Wrapper_NSDataData = "kKey_Wrapper_NSDataData";
inline constexpr const char* kKey_Wrapper_NSObject = "kKey_Wrapper_NSObject";
inline constexpr const char* kKey_Wrapper_EncryptionMethod = "kKey_Wrapper_EncryptionMethod";

// A dictionary from key to value that keeps each value's own type: a number
// stays a number and text stays text, so "58" is never read as 58. Values
// are platform values (numbers, booleans, text, dictionaries, arrays, byte
// data); the object slot under kKey_Wrapper_NSObject holds any object (a
// Bluetooth LE peripheral, say) as it was given. Built afresh for each call
// or callback; a key is present only when its value exists.
class EmvWrapper {
 public:
  EmvWrapper() = default;
  // The wrapper of a dictionary of values (an operation's input kept as a
  // platform value): its entries become the wrapper's values.
  explicit EmvWrapper(const platform::Value& values);

  // Stores `value` under `key`; under kKey_Wrapper_NSObject the value goes
  // into the object slot, as setObject would put it.
  EmvWrapper& set(std::string_view key, platform::Value value);
  // Stores an object under kKey_Wrapper_NSObject.
  template <class T>
  EmvWrapper& setObject(std::shared_ptr<T> object) {
    object_ = std::move(object);
    return *this;
  }
  void erase(std::string_view key);

  bool has(std::string_view key) const;
  // The value under `key`, or nullptr (also for the object slot).
  const platform::Value* find(std::string_view key) const;
  // The object under kKey_Wrapper_NSObject when it holds a T.
  template <class T>
  std::shared_ptr<T> object() const {
    if (const auto* held = std::any_cast<std::shared_ptr<T>>(&object_)) return *held;
    return nullptr;
  }
  bool hasObject() const { return object_.has_value(); }
  // The object slot as it is (empty when nothing is there).
  const std::any& anyObject() const { return object_; }

  // A list of objects (found Bluetooth LE peripherals, say) under one of
  // the array keys, kept as it was given. Such a list is no platform value:
  // find() and values() do not see it, has() and size() do.
  EmvWrapper& setObjects(std::string_view key, std::any objects);
  // The list under `key` when it holds a T.
  template <class T>
  const T* objects(std::string_view key) const {
    for (const auto& [k, list] : objectLists_) {
      if (k == key) return std::any_cast<T>(&list);
    }
    return nullptr;
  }

  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Every value but the object slot, as one dictionary.
  const platform::Value& values() const { return values_; }

 private:
  platform::Value values_ = platform::Value::object();
  std::any object_;
  std::vector<std::pair<std::string, std::any>> objectLists_;
};

// Typed getters. Each first tests that the dictionary holds an entry; none
// fails: a missing, empty or wrongly typed value gives the default.

// The integer under `keyName`; 0 unless it holds a number.
GlobalEmvEnum getDictData_GlobalEmvEnum(const EmvWrapper& dict, std::string_view keyName);
// The text under one of the StringData keys; "" for any other key, for an
// absent or empty value or for a value that is not text.
std::string getDictData_StringData(const EmvWrapper& dict, std::string_view keyName);
// The flag under kKey_Wrapper_BoolStatus1; NO when absent or not a number.
bool getDictData_BoolValue(const EmvWrapper& dict);
// The integer under kKey_Wrapper_IntValue1 or kKey_Wrapper_IntValue2; 0 for
// any other key or for a value that is not a number.
int getDictData_IntValue(const EmvWrapper& dict, std::string_view keyName);
// A copy of the dictionary under kKey_Wrapper_DictData; {} otherwise.
platform::Value getDictData_DictData(const EmvWrapper& dict);
// A copy of the array under kKey_Wrapper_ArrayData1; [] otherwise.
platform::Value getDictData_ArrayData(const EmvWrapper& dict);

// The typed delegate's index of the global value under `keyName`: the value
// minus the first value of its family (52 to 70 give 6 to 24). Values no
// typed family holds (0 to 26, 51, 125, beyond 190) log
// "ERROR - API Enum Mapping Error C11 (v)" and give 0.
int convertGlobalEmvEnumToEmvDeviceEnum(const EmvWrapper& dict, std::string_view keyName);
// 126 + a currency-character index 0 to 37; any other index logs
// "ERROR - API Enum Mapping Error C11-2 (index)" and gives 0.
GlobalEmvEnum convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int index);

// The short lines the EMV stack writes to the system log go through here;
// a test may watch them (an empty observer stops watching).
void emvSystemLog(const std::string& line);
void setEmvSystemLogObserver(std::function<void(const std::string&)> observer);
