/*
 * Tests the dictionary that carries callback data, and the conversions between the global enum
 * numbering and the typed indexes. Values, a single object and lists of objects live in the same
 * dictionary but are read through different accessors, and a wrong key or type gives a default
 * instead of a failure. A failed conversion also gives 0, which is a valid index, so the tests
 * watch the system log to tell the two apart.
 */
#include "readers/first_vendor/emv/global/emv_wrapper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Watches the EMV system-log lines for the life of a test.
class EmvLogLines {
 public:
  // The observer holds this object's address, so the object has to stay where it was made until
  // the destructor removes the observer.
  EmvLogLines() {
    setEmvSystemLogObserver([this](const std::string& line) { lines.push_back(line); });
  }
  ~EmvLogLines() { setEmvSystemLogObserver(nullptr); }
  std::vector<std::string> lines;
};

// Takes any value and not just a number, so that tests can also put text where an enum belongs.
EmvWrapper wrapperWithEnum(platform::Value value) {
  EmvWrapper dict;
  dict.set(kKey_Wrapper_EnumValue1, std::move(value));
  return dict;
}

// One global value, the index expected for it, and whether the conversion should log a mapping
// error.
struct EnumMappingCase {
  int global;
  int index;
  bool logged;
};

// The index is not always a plain difference: 45 to 50 give 0 to 5, 51 has no index, and 52 goes
// on with 6, so 70 gives 24. Both 45 and 51 return 0, but just the latter writes a log line.
TEST(EmvWrapperTest, GlobalValuesMapToTypedIndexes) {
  const EnumMappingCase cases[] = {
      {52, 6, false},  {70, 24, false}, {45, 0, false},  {50, 5, false}, {124, 27, false},
      {126, 0, false}, {163, 37, false}, {190, 2, false}, {27, 0, false}, {30, 3, false},
      {87, 16, false}, {171, 7, false},  {51, 0, true},   {125, 0, true}, {191, 0, true},
      {26, 0, true},   {0, 0, true},     {-5, 0, true},
  };
  for (const auto& c : cases) {
    // A fresh watcher for each case keeps one case's log lines out of the next.
    EmvLogLines log;
    EXPECT_EQ(convertGlobalEmvEnumToEmvDeviceEnum(wrapperWithEnum(c.global), kKey_Wrapper_EnumValue1),
              c.index)
        << c.global;
    if (c.logged) {
      EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR - API Enum Mapping Error C11 (" +
                                                    std::to_string(c.global) + ")"});
    } else {
      EXPECT_TRUE(log.lines.empty()) << c.global;
    }
  }
}

TEST(EmvWrapperTest, EveryTypedFamilyStartsAtZero) {
  // The first value of each family reads as index 0, the one before it
  // belongs to the family before (or to nothing).
  for (int first : {27, 31, 33, 35, 45, 71, 88, 95, 97, 126, 164, 172, 175, 180, 185, 188}) {
    EXPECT_EQ(convertGlobalEmvEnumToEmvDeviceEnum(wrapperWithEnum(first), kKey_Wrapper_EnumValue1), 0)
        << first;
  }
  EXPECT_EQ(convertGlobalEmvEnumToEmvDeviceEnum(wrapperWithEnum(GlobalEmvEnum_PinEntryResult_IncorrectPin),
                                                 kKey_Wrapper_EnumValue1),
            7);
}

// The way back adds 126, so 37 becomes 163. An index outside 0 to 37 gives 0, which is no currency
// character, and is logged under the code C11-2.
TEST(EmvWrapperTest, CurrencyCharacterIndexes) {
  EmvLogLines log;
  EXPECT_EQ(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(0), 126);
  EXPECT_EQ(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(37), 163);
  EXPECT_TRUE(log.lines.empty());
  EXPECT_EQ(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(38), 0);
  EXPECT_EQ(convertEmvDeviceEnumToGlobalEnum_CurrencyCharacter(-1), 0);
  EXPECT_EQ(log.lines, (std::vector<std::string>{"ERROR - API Enum Mapping Error C11-2 (38)",
                                                 "ERROR - API Enum Mapping Error C11-2 (-1)"}));
}

TEST(EmvWrapperTest, EnumGetterReadsNumbersOnly) {
  // Text is not parsed, even when it spells a number.
  EXPECT_EQ(getDictData_GlobalEmvEnum(wrapperWithEnum("58"), kKey_Wrapper_EnumValue1), 0);
  EXPECT_EQ(getDictData_GlobalEmvEnum(wrapperWithEnum(58), kKey_Wrapper_EnumValue1), 58);
  EXPECT_EQ(getDictData_GlobalEmvEnum(wrapperWithEnum(58), kKey_Wrapper_EnumValue2), 0);
  EXPECT_EQ(getDictData_GlobalEmvEnum(EmvWrapper(), kKey_Wrapper_EnumValue1), 0);
  // The converter reads through the same getter: text is a mapping error.
  EmvLogLines log;
  EXPECT_EQ(convertGlobalEmvEnumToEmvDeviceEnum(wrapperWithEnum("58"), kKey_Wrapper_EnumValue1), 0);
  EXPECT_EQ(log.lines, std::vector<std::string>{"ERROR - API Enum Mapping Error C11 (0)"});
}

// Each getter answers for its own kind of key: the callback name is text, but the string getter
// does not give it out. The type counts too, so the number 25 is no string and the text "9" is no
// number.
TEST(EmvWrapperTest, GettersGiveDefaultsForWrongKeysAndTypes) {
  EmvWrapper dict;
  dict.set(kKey_Wrapper_CallbackName, "PS_onError:")
      .set(kKey_Wrapper_StringData1, "")
      .set(kKey_Wrapper_StringData2, "0156")
      .set(kKey_Wrapper_StringData3, 25)
      .set(kKey_Wrapper_IntValue1, 4)
      .set(kKey_Wrapper_IntValue2, "9")
      .set(kKey_Wrapper_IntValue3, 30)
      .set(kKey_Wrapper_BoolStatus1, true);

  EXPECT_EQ(getDictData_StringData(dict, kKey_Wrapper_CallbackName), "");
  EXPECT_EQ(getDictData_StringData(dict, kKey_Wrapper_StringData1), "");
  EXPECT_EQ(getDictData_StringData(dict, kKey_Wrapper_StringData2), "0156");
  EXPECT_EQ(getDictData_StringData(dict, kKey_Wrapper_StringData3), "");
  EXPECT_EQ(getDictData_IntValue(dict, kKey_Wrapper_IntValue1), 4);
  EXPECT_EQ(getDictData_IntValue(dict, kKey_Wrapper_IntValue2), 0);
  // The value 30 is a number, so it is the key that makes the getter fall back to 0.
  EXPECT_EQ(getDictData_IntValue(dict, kKey_Wrapper_IntValue3), 0);
  EXPECT_TRUE(getDictData_BoolValue(dict));
  EXPECT_FALSE(getDictData_BoolValue(EmvWrapper()));

  // The defaults are an empty object and an empty array, so callers can go through them without a
  // check for null.
  EXPECT_EQ(getDictData_DictData(dict), platform::Value::object());
  EXPECT_EQ(getDictData_ArrayData(dict), platform::Value::array());
  EXPECT_EQ(getDictData_DictData(EmvWrapper()), platform::Value::object());
  EXPECT_EQ(getDictData_ArrayData(EmvWrapper()), platform::Value::array());
}

// Changes to what a getter returned must not reach the wrapper, which other receivers of the
// callback may still read.
TEST(EmvWrapperTest, DictAndArrayGettersReturnCopies) {
  EmvWrapper dict;
  dict.set(kKey_Wrapper_DictData, {{"ksn", "FFFF9876543210E00001"}})
      .set(kKey_Wrapper_ArrayData1, {"VISA", "UNIONPAY"});
  platform::Value data = getDictData_DictData(dict);
  platform::Value names = getDictData_ArrayData(dict);
  EXPECT_EQ(data, (platform::Value{{"ksn", "FFFF9876543210E00001"}}));
  EXPECT_EQ(names, (platform::Value{"VISA", "UNIONPAY"}));
  data["ksn"] = "changed";
  names.push_back("extra");
  EXPECT_EQ(getDictData_DictData(dict)["ksn"], "FFFF9876543210E00001");
  EXPECT_EQ(getDictData_ArrayData(dict).size(), 2u);
}

struct EmvTestPeripheral {
  std::string name;
};

// The slot gives back the same pointer, not a copy, and just for the type that was stored; a
// request for another type yields null. It counts towards size and empty, although find and values
// do not show it.
TEST(EmvWrapperTest, ObjectSlotKeepsTheObjectItself) {
  auto peripheral = std::make_shared<EmvTestPeripheral>(EmvTestPeripheral{"PinPad-01"});
  EmvWrapper dict;
  dict.set(kKey_Wrapper_CallbackName, "PS_onBTv4Connected:").setObject(peripheral);
  EXPECT_TRUE(dict.has(kKey_Wrapper_NSObject));
  EXPECT_EQ(dict.size(), 2u);
  EXPECT_EQ(dict.object<EmvTestPeripheral>(), peripheral);
  EXPECT_EQ(dict.object<std::string>(), nullptr);
  EXPECT_EQ(dict.find(kKey_Wrapper_NSObject), nullptr);
  // The object slot is no value of the dictionary's values.
  EXPECT_FALSE(dict.values().contains(kKey_Wrapper_NSObject));

  // A dictionary holding only the object is not empty to the getters.
  EmvWrapper onlyObject;
  onlyObject.setObject(peripheral);
  EXPECT_FALSE(onlyObject.empty());
  onlyObject.erase(kKey_Wrapper_NSObject);
  EXPECT_TRUE(onlyObject.empty());
}

// A list of objects can use the same key as an array of values, but the key holds one of them at a
// time: set drops the list, setObjects drops the value, and erase clears either.
TEST(EmvWrapperTest, ObjectListsStandBesideTheValues) {
  using Peripherals = std::vector<std::shared_ptr<EmvTestPeripheral>>;
  const Peripherals found{std::make_shared<EmvTestPeripheral>(EmvTestPeripheral{"PinPad-01"})};
  EmvWrapper dict;
  dict.setObjects(kKey_Wrapper_ArrayData1, found);
  EXPECT_TRUE(dict.has(kKey_Wrapper_ArrayData1));
  EXPECT_EQ(dict.size(), 1u);
  // Checked first because the next line dereferences the pointer.
  ASSERT_TRUE(dict.objects<Peripherals>(kKey_Wrapper_ArrayData1));
  EXPECT_EQ(*dict.objects<Peripherals>(kKey_Wrapper_ArrayData1), found);
  EXPECT_EQ(dict.objects<std::string>(kKey_Wrapper_ArrayData1), nullptr);
  // A list of objects is no array of values.
  EXPECT_EQ(dict.find(kKey_Wrapper_ArrayData1), nullptr);
  EXPECT_TRUE(getDictData_ArrayData(dict).empty());
  // A value under the key replaces the list, and the other way round.
  dict.set(kKey_Wrapper_ArrayData1, platform::Value::array({"A"}));
  EXPECT_EQ(dict.objects<Peripherals>(kKey_Wrapper_ArrayData1), nullptr);
  EXPECT_EQ(getDictData_ArrayData(dict), platform::Value::array({"A"}));
  dict.setObjects(kKey_Wrapper_ArrayData1, found);
  EXPECT_EQ(dict.find(kKey_Wrapper_ArrayData1), nullptr);
  dict.erase(kKey_Wrapper_ArrayData1);
  EXPECT_TRUE(dict.empty());
}

}  // namespace
