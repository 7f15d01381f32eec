/*
 * Checks the table that maps command names to hexadecimal IDs, and the lookup that leads from an
 * ID back to its name. The tests read the table through GetCmdSetDict, which hands out a copy, and
 * hold it against the numbering rule that ties a request to its answer. The instance behind it is
 * shared, so they also pin down that a caller's edits stay in the caller's copy and that init
 * replaces the shared object.
 */
#include "readers/first_vendor/emv/emv_device_format_protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "readers/first_vendor/emv/emv_device_versions.h"
#include "tests/support/orin_test.h"

namespace {

using EmvFormatProtocolTest = OrinTest;

// Of the 115 names 6 carry no ID, which leaves 109 IDs that must all differ: a repeated ID would
// leave the lookup by ID with two names to choose from.
TEST_F(EmvFormatProtocolTest, TableHoldsEveryNameWithItsOwnId) {
  const EmvCmdSetDict table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  ASSERT_EQ(table.size(), 115u);
  std::set<std::string> ids;
  int placeholders = 0;
  for (const auto& [name, id] : table) {
    if (id.empty()) {
      ++placeholders;
      EXPECT_TRUE(name.ends_with("__0x")) << name;
      continue;
    }
    EXPECT_TRUE(ids.insert(id).second) << "ID " << id << " given twice";
    // The name repeats its ID, but for the connectivity check's "0000".
    if (name == "HostCmd_CheckServerConnectivity_0xXXXX") {
      EXPECT_EQ(id, "0000");
    } else {
      EXPECT_TRUE(name.ends_with("_0x" + id)) << name << " " << id;
    }
    EXPECT_TRUE(id.size() == 4 || id.size() == 2) << name;
    // Lower-case digits fail here as well, so the IDs keep a single spelling.
    EXPECT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << name;
  }
  EXPECT_EQ(placeholders, 6);
}

TEST_F(EmvFormatProtocolTest, RequestsAndAcknowledgementsFollowTheNumbering) {
  // A host request has bit 15 set and the reader's answer is request - 0x8000 + 1;
  // a reader request is answered by the phone with its ID + 0x8000 + 1.
  const EmvCmdSetDict table = EmvDevice_FormatProtocol::sharedInstance()->GetCmdSetDict();
  const struct {
    const char* first;
    const char* answer;
  } pairs[] = {
      {"HostCmd_GetKsn_0x8238", "DeviceResult_GetKsn_0x0239"},
      {"HostCmd_CheckCardMode_0x8100", "DeviceAck_EnableCheckCardModeAck_0x0101"},
      {"DeviceResult_ReturnCheckCardResult_0x0102", "HostAck_ReturnCheckCardResult_0x8103"},
      {"DeviceCmd_RequestDisplayText_0x0008", "HostAck_RequestDisplayTextAck_0x8009"},
      {"HostCmd_APDU_PowerOfIcc_0x8252", "DeviceResult_APDU_PowerOffIcc_0x0253"},
      {"HostCmd_NFC_PowerOfNfc_0x8262", "DeviceResult_NFC_PowerOffNfc_0x0263"},
      {"DeviceCmd_LargeEmvData_0x0248", "HostAck_LargeEmvData_0x8249"},
  };
  for (const auto& p : pairs) {
    // Stops the test before at(), which would throw for a name the table lacks.
    ASSERT_TRUE(table.contains(p.first)) << p.first;
    ASSERT_TRUE(table.contains(p.answer)) << p.answer;
    const int first = std::stoi(table.at(p.first), nullptr, 16);
    const int answer = std::stoi(table.at(p.answer), nullptr, 16);
    // The XOR flips bit 15 and so serves both directions: 8238 becomes 0238, plus 1 is 0239, while
    // 0102 becomes 8102, plus 1 is 8103.
    EXPECT_EQ(answer, (first ^ 0x8000) + 1) << p.first;
  }
  // These two-digit IDs have no bit 15 to flip, so they are compared as plain text.
  EXPECT_EQ(table.at("HostCmd_Init_0x50"), "50");
  EXPECT_EQ(table.at("kCmdSet_BluetoothStartUp_0x55"), "55");
  EXPECT_EQ(table.at("kCmdSet_StartUp_0x66"), "66");
}

// The match is exact, so "0102 " with its trailing blank finds nothing. An empty ID gives an empty
// name too, and not one of the six names that have no ID.
TEST_F(EmvFormatProtocolTest, NamesFoundByCommandId) {
  const auto protocol = EmvDevice_FormatProtocol::sharedInstance();
  const struct {
    const char* id;
    const char* name;
  } cases[] = {
      {"0239", "DeviceResult_GetKsn_0x0239"},
      {"0999", ""},
      {"50", "HostCmd_Init_0x50"},
      {"5001", "DeviceResult_Init_0x5001"},
      {"0000", "HostCmd_CheckServerConnectivity_0xXXXX"},
      {"0010", "DeviceResult_PowerOff_0x0010"},
      {"0102", "DeviceResult_ReturnCheckCardResult_0x0102"},
      {"", ""},
      {"0102 ", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(protocol->getCommandNameByCommandID(c.id), c.name) << c.id;
}

TEST_F(EmvFormatProtocolTest, ACallersChangedCopyLeavesTheTableAsItWas) {
  const auto protocol = EmvDevice_FormatProtocol::sharedInstance();
  EmvCmdSetDict first = protocol->GetCmdSetDict();
  const EmvCmdSetDict second = protocol->GetCmdSetDict();
  EXPECT_EQ(first, second);
  // Changes one entry and removes another, so that both kinds of edit would show in the next copy
  // or in the lookup.
  first["HostCmd_GetKsn_0x8238"] = "FFFF";
  first.erase("HostCmd_Init_0x50");
  EXPECT_EQ(protocol->GetCmdSetDict(), second);
  EXPECT_EQ(protocol->getCommandNameByCommandID("8238"), "HostCmd_GetKsn_0x8238");
}

TEST_F(EmvFormatProtocolTest, InitRecordsTheNewObjectAsTheSharedOne) {
  const auto before = EmvDevice_FormatProtocol::sharedInstance();
  EXPECT_EQ(EmvDevice_FormatProtocol::sharedInstance(), before);
  const auto made = EmvDevice_FormatProtocol::init();
  EXPECT_NE(made, before);
  EXPECT_EQ(EmvDevice_FormatProtocol::sharedInstance(), made);
}

TEST_F(EmvFormatProtocolTest, VersionsOfTheController) {
  EXPECT_EQ(emvDeviceApiVersion(), "1.0.0");
  // Audio engine, audio decoder and hub versions, then the fixed tail.
  EXPECT_EQ(emvDeviceApiBuildNumber(), "1162.133.242.A1B0B1.1028.T1");
}

}  // namespace
