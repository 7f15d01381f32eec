/*
 * Tests picking a name and phone number from the system's contacts. A pick presents the people
 * picker on the root screen, the test selects a person or cancels, and the stored callback
 * receives the joined name and the cleaned number. The event loop runs after a pick starts, so
 * that the picker can be found, and after a selection, so that it can be seen to close. Selections
 * without a mobile number, cancelled picks and list picks must not reach a callback.
 */
#include "app/device/nv_pick_contacts_info.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace {

using device::Person;

class NVPickContactsInfoTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
  }

  struct Result {
    std::string name, phone;
  };

  // Starts a pick; the results land in `results`.
  void pick() {
    // Appends and never overwrites, so a callback that ran twice would show up as two results.
    info->pickContactsPhone([this](const std::string& name, const std::string& phone) {
      results.push_back({name, phone});
    });
    env.runUntilIdle();
  }
  // Null when no people picker is presented, which also makes it a check that a pick brought one
  // up.
  std::shared_ptr<device::PeoplePickerNavigationController> picker() const {
    return std::dynamic_pointer_cast<device::PeoplePickerNavigationController>(
        root->presentedViewController());
  }
  // The fields are first name, middle name, last name and phones; the middle name is left absent.
  static Person withPhones(std::vector<device::LabeledValue> phones) {
    return Person{"三", {}, "张", std::move(phones)};
  }

  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<NVPickContactsInfo> info = std::make_shared<NVPickContactsInfo>();
  std::vector<Result> results;
};

TEST_F(NVPickContactsInfoTest, MobileNumbersAreCleanedOfMarksAndLeadingDialPrefixesOnly) {
  struct Case {
    const char* written;
    const char* delivered;
  } cases[] = {
      {"+86-139-1234-5678", "13912345678"},
      {"+86 139 1234 5678", "13912345678"},
      {"17951 13912345678", "13912345678"},
      {"+86 17951 13912345678", "13912345678"},
      {"(021) 6234-5678", "02162345678"},
      {"13800138000", "13800138000"},
      // The prefixes' digits inside a number belong to it.
      {"13917951234", "13917951234"},
      {"139-1795-1234", "13917951234"},
      {"138+8612345", "138+8612345"},
      // Nothing else is touched.
      {"139.1234.5678", "139.1234.5678"},
  };
  for (const auto& c : cases) {
    results.clear();
    pick();
    ASSERT_TRUE(picker()) << c.written;
    picker()->selectPerson(withPhones({{device::kPhoneMobileLabel, c.written}}));
    env.runUntilIdle();
    ASSERT_EQ(results.size(), 1u) << c.written;
    EXPECT_EQ(results[0].phone, c.delivered) << c.written;
    EXPECT_EQ(root->presentedViewController(), nullptr) << "the picker is dismissed";
  }
}

TEST_F(NVPickContactsInfoTest, OnlyTheFirstMobileLabelledNumberCounts) {
  pick();
  // The home and iPhone numbers come before the first mobile one, so taking the first entry, or
  // any cell phone label, would give the wrong number.
  picker()->selectPerson(withPhones({{device::kHomeLabel, "(021)6234-5678"},
                                     {device::kPhoneIPhoneLabel, "13700000000"},
                                     {device::kPhoneMobileLabel, "13911112222"},
                                     {device::kPhoneMobileLabel, "13833334444"}}));
  // Checked without running the loop first: the callback runs during the selection, while the
  // closing of the picker takes a loop run.
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].phone, "13911112222");

  // Without a mobile number nothing is delivered and the callback stays.
  results.clear();
  pick();
  picker()->selectPerson(withPhones({{device::kHomeLabel, "(021)6234-5678"},
                                     {device::kWorkLabel, "13700000000"},
                                     {device::kPhoneMainLabel, "13700000001"},
                                     {device::kPhoneIPhoneLabel, "13700000002"}}));
  env.runUntilIdle();
  EXPECT_TRUE(results.empty());
  // Nothing was delivered, so the callback is still held; the picker closes all the same.
  EXPECT_TRUE(info->hasPickContactsPhone());
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

TEST_F(NVPickContactsInfoTest, NameJoinsFirstMiddleAndLastWithoutSeparators) {
  struct Case {
    Person person;
    const char* name;
  } cases[] = {
      {Person{{}, {}, "李", {}}, "李"},
      {Person{"三", {}, "张", {}}, "三张"},
      {Person{"John", "F", "Smith", {}}, "JohnFSmith"},
      {Person{{}, {}, {}, {}}, ""},
  };
  for (auto& c : cases) {
    results.clear();
    pick();
    // Every case needs a mobile number, because without one the callback would not run and there
    // would be no name to check.
    c.person.phones = {{device::kPhoneMobileLabel, "13800000000"}};
    picker()->selectPerson(c.person);
    env.runUntilIdle();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].name, c.name);
  }
}

TEST_F(NVPickContactsInfoTest, CallbackRunsOnceAndTheCallerMayLetGoOfThePickInside) {
  // A weak reference, so that the test can see the object go without keeping it alive.
  std::weak_ptr<NVPickContactsInfo> weak = info;
  int calls = 0;
  info->pickContactsPhone([this, &calls](const std::string&, const std::string&) {
    ++calls;
    // Releases the fixture's reference while the object is still in the middle of delivering, so
    // the object has to stay valid until that call has finished. Afterwards nothing else may hold
    // it, which the expired check confirms.
    info.reset();  // as the screens do
  });
  env.runUntilIdle();
  picker()->selectPerson(withPhones({{device::kPhoneMobileLabel, "13800000000"}}));
  env.runUntilIdle();
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(weak.expired());
}

TEST_F(NVPickContactsInfoTest, CancelCallsNothingAndTheListCallbackIsNeverCalled) {
  pick();
  picker()->cancel();
  env.runUntilIdle();
  EXPECT_TRUE(results.empty());
  EXPECT_EQ(root->presentedViewController(), nullptr);

  int listCalls = 0;
  info->pickContactsList([&](const std::string&, const std::string&) { ++listCalls; });
  env.runUntilIdle();
  // This person has a usable mobile number, so the missing call cannot be blamed on the contact.
  picker()->selectPerson(withPhones({{device::kPhoneMobileLabel, "13800000000"}}));
  env.runUntilIdle();
  EXPECT_EQ(listCalls, 0);
}

TEST_F(NVPickContactsInfoTest, EarlierSystemsDeliverAndStayOffThePersonsDetails) {
  ui::Device::current().systemVersion = "7.1";
  pick();
  // Held on its own because the root screen no longer leads to the picker once it is dismissed,
  // yet its state is checked afterwards.
  auto shown = picker();
  shown->selectPerson(withPhones({{device::kPhoneMobileLabel, "+86 138 0000 0000"}}));
  env.runUntilIdle();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].phone, "13800000000");
  EXPECT_FALSE(shown->isShowingPersonDetails());
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
