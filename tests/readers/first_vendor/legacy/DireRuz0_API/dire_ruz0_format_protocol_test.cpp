/*
 * Checks the table from command names to one-byte IDs and the core's lookups through it in both
 * directions. Some IDs carry two names, so a name leads to one ID while an ID may lead back to
 * either name. The table is a shared object that init() replaces, and the lookups report an
 * unknown ID as an empty name and an unknown name as no ID.
 */
#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_format_protocol.h"

#include <gtest/gtest.h>

#include <set>

#include "platform/foundation/format.h"

#include "readers/first_vendor/legacy/DireRuz0_API/dire_ruz0_controller.h"
#include "tests/support/orin_test.h"

namespace {

using DireRuz0FormatProtocolTest = OrinTest;

TEST_F(DireRuz0FormatProtocolTest, SeventyFourNamesOverSeventyOneIds) {
  const DireRuz0CmdSetDict table = DireRuz0_FormatProtocol::sharedInstance()->GetCmdSetDict();
  EXPECT_EQ(table.size(), 74u);
  std::set<std::uint8_t> ids;
  std::map<std::uint8_t, int> names;
  for (const auto& [name, id] : table) {
    ids.insert(id);
    ++names[id];
    // Every name ends in its own ID, but one.
    if (name != "kCmdSet_ClearDisplayMessage_23") {
      // The last five characters are the ID in hex, such as "_0x7B" for 0x7B.
      EXPECT_EQ(name.substr(name.size() - 5), platform::format("_0x%02X", static_cast<int>(id))) << name;
    }
  }
  // Three IDs have two names each, so 74 names give 71 IDs.
  EXPECT_EQ(ids.size(), 71u);
  for (std::uint8_t shared : {0x90, 0x91, 0x5C}) EXPECT_EQ(names[shared], 2) << static_cast<int>(shared);
  EXPECT_EQ(table.at("kCmdSet_ClearDisplayMessage_23"), 0x23);
  EXPECT_FALSE(table.contains("kCmdSet_ClearDisplayMessage_0x23"));
  EXPECT_EQ(table.at("kCmdSet_InjectSessionKey_0x90"), table.at("kCmdSet_KeyInjection_0x90"));
}

TEST_F(DireRuz0FormatProtocolTest, IdsBackToNames) {
  EXPECT_EQ(DireRuz0Controller::getCmdNameByCmdID(0x01), "");
  EXPECT_EQ(DireRuz0Controller::getCmdNameByCmdID(0x7B), "kCmdSet_CheckCardStatus_0x7B");
  for (std::uint8_t shared : {0x90, 0x5C}) {
    const std::string name = DireRuz0Controller::getCmdNameByCmdID(shared);
    // Either name is accepted for a shared ID, as long as it leads back to that ID.
    EXPECT_EQ(DireRuz0Controller::getCmdIdByCmdName(name), shared) << name;
  }
  EXPECT_FALSE(DireRuz0Controller::getCmdIdByCmdName("kCmdSet_GetNewDeviceInfo_0x50"));
  // A new table object becomes the shared one.
  auto made = DireRuz0_FormatProtocol::init();
  EXPECT_EQ(DireRuz0_FormatProtocol::sharedInstance(), made);
}

}  // namespace
