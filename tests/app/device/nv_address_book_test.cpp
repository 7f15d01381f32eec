/*
 * Checks how the address book object counts contacts, asks for permission and hands contacts out.
 * The count is read once, when the shared object is first created, and passed on to ModelUserInfo,
 * so each test prepares the scripted contacts store, its prompt answer and the system version
 * before asking for the object. Reading contacts and checking permission look at the access status
 * at the time of the call, so later changes to the store do count there. Alerts and callbacks are
 * examined after the event loop has been run or in the same call.
 */
#include "app/device/nv_address_book.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>
#include <vector>

#include "platform/device/contacts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/device.h"
#include "server/models/model_user_info.h"
#include "tests/support/orin_test.h"

namespace {

using device::AuthorizationStatus;
using device::ContactsStore;
using device::Person;

class NVAddressBookTest : public OrinTest {
 protected:
  void SetUp() override {
    store->setPeople({Person{"三", {}, "张", {}}, Person{{}, {}, "李", {}}, Person{"五", {}, "王", {}}});
    // A value no test can count to, so a zero that was passed on can be told from nothing being
    // passed on.
    ModelUserInfo::setContacts(99);  // what an earlier count left
  }
  std::shared_ptr<ContactsStore> store = ContactsStore::shared();
};

TEST_F(NVAddressBookTest, CountsThePeopleWhenAccessIsGrantedAndTellsTheSession) {
  // The prompt is answered during creation, so the answer must be in place before the object is
  // first asked for.
  store->setPromptAnswer(true);
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook()->peopleCount(), 3);
  EXPECT_EQ(ModelUserInfo::contacts(), 3);
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook(), NVAddressBook::sharedNVAddressBook());
}

TEST_F(NVAddressBookTest, RefusedAccessCountsZeroAndPassesZero) {
  store->setPromptAnswer(false);
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook()->peopleCount(), 0);
  EXPECT_EQ(ModelUserInfo::contacts(), 0);
}

// Creating the object blocks its thread until the prompt is answered, so the answer has to come
// from a second thread. That thread waits until a request is pending, because there is nothing to
// answer before.
TEST_F(NVAddressBookTest, CreationWaitsForThePersonToAnswerThePrompt) {
  // The person answers while the creating thread waits.
  std::thread person([this] {
    while (store->pendingRequests() == 0) std::this_thread::yield();
    store->answerPrompt(true);
  });
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook()->peopleCount(), 3);
  person.join();
  // Later changes do not change the count read at creation.
  store->setPeople({});
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook()->peopleCount(), 3);
}

TEST_F(NVAddressBookTest, UnavailableBookCountsZeroAndTellsTheSessionNothing) {
  store->setAvailable(false);
  EXPECT_EQ(NVAddressBook::sharedNVAddressBook()->peopleCount(), 0);
  // The 99 from SetUp is still there, unlike after refused access, where a zero is passed on.
  EXPECT_EQ(ModelUserInfo::contacts(), 99);
}

TEST_F(NVAddressBookTest, BeforeSystemSixNothingIsAskedAndEveryoneCounts) {
  // The version has to be set before the object exists, because creation already decides by it
  // whether to ask. The Denied status below is then ignored, and all three people count.
  ui::Device::current().systemVersion = "5.1";
  store->setAuthorizationStatus(AuthorizationStatus::Denied);
  auto book = NVAddressBook::sharedNVAddressBook();
  EXPECT_EQ(book->peopleCount(), 3);
  EXPECT_EQ(store->pendingRequests(), 0u);
  EXPECT_TRUE(book->checkAuthorizationStatus());
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());
}

TEST_F(NVAddressBookTest, PermissionCheckTellsWhereToGrantAccessByTheDisplayName) {
  const std::string root = platform::pathJoin(env.dataRoot(), "bundle");
  ASSERT_TRUE(platform::createDirectories(root));
  ASSERT_TRUE(platform::plist::writeFile(platform::pathJoin(root, "Info.plist"),
                                         {{"CFBundleDisplayName", "钱包"}}));
  // Set before the object is created, so that the display name 钱包 is there for the alert. It
  // appears in the title and again at the end of the settings path.
  platform::Bundle::setMainBundleRoot(root);
  store->setPromptAnswer(true);
  auto book = NVAddressBook::sharedNVAddressBook();
  EXPECT_TRUE(book->checkAuthorizationStatus());
  EXPECT_TRUE(ui::AlertView::visibleAlerts().empty());

  // Each status other than granted gives false and the same alert, even NotDetermined, where the
  // person has not been asked yet.
  for (auto status : {AuthorizationStatus::Denied, AuthorizationStatus::NotDetermined,
                      AuthorizationStatus::Restricted}) {
    store->setAuthorizationStatus(status);
    EXPECT_FALSE(book->checkAuthorizationStatus());
    auto alerts = ui::AlertView::visibleAlerts();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0]->title(), "请打开该钱包的通讯录服务");
    EXPECT_EQ(alerts[0]->message(), "位于：【设置】-【隐私】-【通讯录】-【钱包】");
    ASSERT_EQ(alerts[0]->numberOfButtons(), 1);
    EXPECT_EQ(alerts[0]->buttonTitleAtIndex(0), "知道了");
    alerts[0]->tapButton(0);
    env.runUntilIdle();
  }
}

TEST_F(NVAddressBookTest, AllContactsComeAsDictionariesOnceAccessIsDecided) {
  store->setPeople({Person{"三", {}, "张", {{device::kPhoneMobileLabel, "+86 139-1234-5678"},
                                             {device::kHomeLabel, "010-12345678"}}},
                    Person{{}, {}, "李", {}}});
  store->setPromptAnswer(true);
  auto book = NVAddressBook::sharedNVAddressBook();
  EXPECT_EQ(book->contactsArray(), platform::Value::array()) << "kept for callers, never filled";

  struct Case {
    const char* what;
    std::optional<bool> answer;  // how the person answers the prompt; nothing: already granted
    platform::Value expected;
  } cases[] = {
      {"granted", std::nullopt,
       platform::Value::array(
           {{{"CONTACTS_NAME", "三张"},
             {"CONTACTS_PHONES", platform::Value::array({"+86 139-1234-5678", "010-12345678"})}},
            {{"CONTACTS_NAME", "李"}, {"CONTACTS_PHONES", platform::Value::array()}}})},
      {"refused at the prompt", false, platform::Value::array()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.answer) {
      // Creation has already granted access, so the status is put back. The prepared answer is
      // cleared too, or the prompt would be answered at once and the waiting could not be seen.
      store->setAuthorizationStatus(AuthorizationStatus::NotDetermined);
      store->setPromptAnswer(std::nullopt);
    }
    std::vector<platform::Value> heard;
    // The callback writes to a local list by reference, so the loop must be run until it has been
    // called before the list goes out of scope.
    book->allContactsInfo([&](const platform::Value& contacts) { heard.push_back(contacts); });
    env.runUntilIdle();
    if (c.answer) {
      EXPECT_TRUE(heard.empty()) << "waits for the person";
      store->answerPrompt(*c.answer);
      env.runUntilIdle();
    }
    ASSERT_EQ(heard.size(), 1u);
    // Names join the first field and the third, 三 and 张 giving 三张, and a missing part adds
    // nothing. Phone numbers keep their spelling and order, while their labels are dropped. A
    // refusal still calls back, with an empty array.
    EXPECT_EQ(heard[0], c.expected);
  }
}

TEST_F(NVAddressBookTest, OneContactByItsPlaceInTheBook) {
  store->setPromptAnswer(true);
  auto book = NVAddressBook::sharedNVAddressBook();
  // Places count from zero, so with three people 2 is the last one, and -1 and 3 lie just outside.
  EXPECT_EQ(book->readContactAtIndex(2),
            (platform::Value{{"CONTACTS_NAME", "五王"}, {"CONTACTS_PHONES", platform::Value::array()}}));
  for (std::int64_t outside : {-1, 3}) EXPECT_FALSE(book->readContactAtIndex(outside)) << outside;

  // Access was granted when the object was created, yet taking it away now stops the reading: the
  // status is looked at again for each read.
  store->setAuthorizationStatus(AuthorizationStatus::Denied);
  EXPECT_FALSE(book->readContactAtIndex(0)) << "nobody without access";
  ui::Device::current().systemVersion = "5.1";
  EXPECT_TRUE(book->readContactAtIndex(0)) << "no permission before system 6.0";
}

}  // namespace
