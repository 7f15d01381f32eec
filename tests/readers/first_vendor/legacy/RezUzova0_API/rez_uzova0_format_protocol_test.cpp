/*
 * Checks the table that ties command names to numeric IDs, first on its own and then through the
 * controller that looks things up in it. A name that is not in the table is stopped before
 * sending, so the reader hears nothing.
 */
#include <gtest/gtest.h>

#include <set>

#include "readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_format_protocol.h"
#include "tests/readers/first_vendor/legacy/RezUzova0_API/rez_uzova0_fixture.h"

namespace {

TEST(RezUzova0FormatProtocolTest, TableHoldsSeventyNamesAndSixtyNineIDs) {
  const RezUzova0_FormatProtocol::CmdSetDict table = RezUzova0_FormatProtocol().GetCmdSetDict();
  std::set<int> ids;
  for (const auto& [name, id] : table) ids.insert(id);
  EXPECT_EQ(table.size(), 70u);
  // Two names share 0x87, so an ID alone does not always single out one name.
  EXPECT_EQ(ids.size(), 69u);
  EXPECT_EQ(table.at("kCmdSet_StartEMVResult_0x87"), 0x87);
  EXPECT_EQ(table.at("kCmdSet_StartEmvWithOtherData_0x87"), 0x87);
  // The name ends in 23 without a prefix, yet the ID is hexadecimal, 35 in decimal.
  EXPECT_EQ(table.at("kCmdSet_ClearDisplayMessage_23"), 0x23);
  // The format probe is written by its own operation, not looked up.
  EXPECT_FALSE(table.contains("kCmdSet_GetNewDeviceInfo_0x50"));
}

using RezTableTest = RezCoreTest;

TEST_F(RezTableTest, LookupsBothWays) {
  EXPECT_EQ(core->getCmdNameByCmdID(0x01), "");
  EXPECT_EQ(core->getCmdNameByCmdID(0xF0), "");
  EXPECT_EQ(core->getCmdNameByCmdID(0x2B), "kCmdSet_getKsn_0x2B");
  EXPECT_EQ(core->getCmdIdByCmdName("kCmdSet_ClearDisplayMessage_23"), 0x23);
  EXPECT_FALSE(core->getCmdIdByCmdName("kCmdSet_NoSuchCommand_0x99"));
}

TEST_F(RezTableTest, NameOutsideTheTableIsRefused) {
  // A name is stored first so that its removal by the refusal can be seen.
  record()->set(&RezUzova0CmdFields::currCmdName, std::string("kCmdSet_getKsn_0x2A"));
  EXPECT_FALSE(core->isPassedCheckingBeforeSendCommand("kCmdSet_NoSuchCommand_0x99"));
  EXPECT_EQ(callsAfter(1), (Calls{"error 54 GlobalEmvEnum_ErrorType_CommError: Err_URCID_1"}));
  EXPECT_EQ(record()->get(&RezUzova0CmdFields::currCmdName), "");
  EXPECT_TRUE(firmware().heardCommands().empty());
}

}  // namespace
