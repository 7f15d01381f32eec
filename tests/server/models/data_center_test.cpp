/*
 * Saves texts by key and a dictionary of button items, drops the singletons to act as a new
 * process, and reads the same values back.
 */
#include "server/models/data_center.h"

#include <gtest/gtest.h>

#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "tests/support/orin_test.h"

namespace {

using DataCenterTest = OrinTest;

TEST_F(DataCenterTest, TextsAndButtonItemsSurviveARestart) {
  EXPECT_EQ(DataCenter::getValue("city"), std::nullopt);
  DataCenter::setValue("上海", "city");
  DataCenter::setValue("", "note");
  EXPECT_EQ(DataCenter::getButtonItems(), platform::Value::object());
  DataCenter::setButtonItems({{"left", {{"title", "返回"}}}});
  // Ignored because it is not a dictionary, so the items set just before must come back after the
  // restart.
  DataCenter::setButtonItems("not a dictionary");

  platform::resetSingletons();
  EXPECT_EQ(DataCenter::getValue("city"), "上海");
  EXPECT_EQ(DataCenter::getValue("note"), "");
  EXPECT_EQ(DataCenter::getButtonItems(), (platform::Value{{"left", {{"title", "返回"}}}}));
  DataCenter::setValue(std::nullopt, "city");
  EXPECT_EQ(DataCenter::getValue("city"), std::nullopt);
}

}  // namespace
