/*
 * Holds keyed values of mixed kinds and reads them back by type, giving a neutral result (0, false
 * or empty) where a key is absent or its value is of another kind. One special key has a slot of
 * its own, plain values sit in a dictionary, and object lists are kept apart as std::any. The enum
 * converters translate between the global numbering and the device's own, and report a number that
 * fits nowhere through the log, which also hands each line to an optional observer.
 */
#include "readers/first_vendor/emv/global/emv_wrapper.h"

#include <array>
#include <mutex>
#include <utility>

#include "platform/foundation/log.h"

// Passes each entry through set, so the special key ends up in its own slot; anything but an
// object leaves the wrapper empty.
EmvWrapper::EmvWrapper(const platform::Value& values) {
  if (!values.is_object()) return;
  for (const auto& [key, value] : values.items()) set(key, value);
}

EmvWrapper& EmvWrapper::set(std::string_view key, platform::Value value) {
  if (key == kKey_Wrapper_NSObject) {
    object_ = std::move(value);
  } else {
    // A key lives in one store at a time: set drops a list under it and setObjects drops a plain
    // value, which keeps size from counting it twice.
    std::erase_if(objectLists_, [&](const auto& entry) { return entry.first == key; });
    values_[std::string(key)] = std::move(value);
  }
  return *this;
}

EmvWrapper& EmvWrapper::setObjects(std::string_view key, std::any objects) {
  values_.erase(std::string(key));
  for (auto& [k, list] : objectLists_) {
    if (k == key) {
      list = std::move(objects);
      return *this;
    }
  }
  objectLists_.emplace_back(std::string(key), std::move(objects));
  return *this;
}

void EmvWrapper::erase(std::string_view key) {
  if (key == kKey_Wrapper_NSObject) {
    object_.reset();
  } else {
    values_.erase(std::string(key));
    std::erase_if(objectLists_, [&](const auto& entry) { return entry.first == key; });
  }
}

bool EmvWrapper::has(std::string_view key) const {
  if (key == kKey_Wrapper_NSObject) return object_.has_value();
  for (const auto& entry : objectLists_) {
    if (entry.first == key) return true;
  }
  return values_.contains(std::string(key));
}

// A list stored with setObjects is not found here, though has reports its key. The pointer leads
// into the wrapper, so it must not be used after that entry is changed or erased.
const platform::Value* EmvWrapper::find(std::string_view key) const {
  if (key == kKey_Wrapper_NSObject) return std::any_cast<platform::Value>(&object_);
  auto it = values_.find(std::string(key));
  return it == values_.end() ? nullptr : &*it;
}

std::size_t EmvWrapper::size() const {
  return values_.size() + objectLists_.size() + (object_.has_value() ? 1 : 0);
}

namespace {

// A number object: integers, reals and flags (a flag is a number of 0 or 1).
bool isEmvNumber(const platform::Value* v) { return v && (v->is_number() || v->is_boolean()); }

std::int64_t emvNumberValue(const platform::Value& v) {
  if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
  if (v.is_number_integer()) return v.get<std::int64_t>();
  if (v.is_number_unsigned()) return static_cast<std::int64_t>(v.get<std::uint64_t>());
  return static_cast<std::int64_t>(v.get<double>());
}

// The first value and the last value of each family of the typed delegate.
struct EmvEnumBlock {
  GlobalEmvEnum first;
  GlobalEmvEnum last;
  int firstIndex;
};
// The blocks ascend without overlap, and 51 and 125 belong to none. A value becomes firstIndex
// plus its distance from first: 54 gives 6 + (54 - 52) = 8.
constexpr std::array<EmvEnumBlock, 17> kEmvEnumBlocks{{
    {27, 30, 0}, {31, 32, 0}, {33, 34, 0}, {35, 44, 0}, {45, 50, 0}, {52, 70, 6},
    {71, 87, 0}, {88, 94, 0}, {95, 96, 0}, {97, 124, 0}, {126, 163, 0}, {164, 171, 0},
    {172, 174, 0}, {175, 179, 0}, {180, 184, 0}, {185, 187, 0}, {188, 190, 0},
}};

std::mutex& emvLogMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(const std::string&)>& emvLogObserver() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

}  // namespace

GlobalEmvEnum getDictData_GlobalEmvEnum(const EmvWrapper& dict, std::string_view keyName) {
  if (dict.empty()) return 0;
  const platform::Value* v = dict.find(keyName);
  if (!isEmvNumber(v)) return 0;
  return static_cast<GlobalEmvEnum>(emvNumberValue(*v));
}

// Serves the three text keys only; another key gives the empty text even if it holds a string.
std::string getDictData_StringData(const EmvWrapper& dict, std::string_view keyName) {
  if (dict.empty()) return {};
  if (keyName != kKey_Wrapper_StringData1 && keyName != kKey_Wrapper_StringData2 &&
      keyName != kKey_Wrapper_StringData3) {
    return {};
  }
  const platform::Value* v = dict.find(keyName);
  if (!v || !v->is_string()) return {};
  return v->get<std::string>();
}

bool getDictData_BoolValue(const EmvWrapper& dict) {
  if (dict.empty()) return false;
  const platform::Value* v = dict.find(kKey_Wrapper_BoolStatus1);
  return isEmvNumber(v) && emvNumberValue(*v) != 0;
}

int getDictData_IntValue(const EmvWrapper& dict, std::string_view keyName) {
  if (dict.empty()) return 0;
  if (keyName != kKey_Wrapper_IntValue1 && keyName != kKey_Wrapper_IntValue2) return 0;
  const platform::Value* v = dict.find(keyName);
  if (!isEmvNumber(v)) return 0;
  return static_cast<int>(emvNumberValue(*v));
}

platform::Value getDictData_DictData(const EmvWrapper& dict) {
  if (!dict.empty()) {
    const platform::Value* v = dict.find(kKey_Wrapper_DictData);
    if (v && v->is_object()) return *v;
  }
  return platform::Value::object();
}

platform::Value getDictData_ArrayData(const EmvWrapper& dict) {
  if (!dict.empty()) {
    const platform::Value* v = dict.find(kKey_Wrapper_ArrayData1);
    if (v && v->is_array()) return *v;
  }
  return platform::Value::array();
}

// A result of 0 is ambiguous: it is the first member of a family (27 gives 0) as well as the
// answer for a value in no block, and only the log line tells them apart.
int convertGlobalEmvEnumToEmvDeviceEnum(const EmvWrapper& dict, std::string_view keyName) {
  const GlobalEmvEnum v = getDictData_GlobalEmvEnum(dict, keyName);
  for (const EmvEnumBlock& block : kEmvEnumBlocks) {
    if (v >= block.first && v <= block.last) return block.firstIndex + (v - block.first);
  }
  emvSystemLog("ERROR - API Enum Mapping Error C11 (" + std::to_string(v) + ")");
  return 0;
}

GlobalEmvEnum convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(int index) {
  // The unsigned cast turns a negative index into a huge one, so one comparison rejects both ends;
  // 0 gives 126 and 37 gives 163.
  if (static_cast<unsigned>(index) <= 37u) return GlobalEmvEnum_CurrencyCharacter_First + index;
  emvSystemLog("ERROR - API Enum Mapping Error C11-2 (" + std::to_string(index) + ")");
  return 0;
}

void emvSystemLog(const std::string& line) {
  ORIN_LOG(Error, "EmvDevice", line);
  std::function<void(const std::string&)> observer;
  {
    std::lock_guard lock(emvLogMutex());
    // Copied under the lock but called after its release, so an observer may itself log or set
    // another observer without deadlock. A replaced observer can therefore still be running on
    // another thread, and what it captures must live that long.
    observer = emvLogObserver();
  }
  if (observer) observer(line);
}

void setEmvSystemLogObserver(std::function<void(const std::string&)> observer) {
  std::lock_guard lock(emvLogMutex());
  emvLogObserver() = std::move(observer);
}
