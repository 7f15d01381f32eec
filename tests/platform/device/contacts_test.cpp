/*
 * Checks access to the address book and the people picker. The store tests set a permission or
 * answer a prompt, request access through a book, and then compare the recorded answer with the
 * number of people the book yields. The picker tests present a picker on a visible root and vary
 * the system version, which decides the delegate method a selection calls.
 */
#include "platform/device/contacts.h"

#include <gtest/gtest.h>

#include <mutex>

#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/device.h"
#include "tests/support/orin_test.h"

namespace {

using device::AddressBook;
using device::AuthorizationStatus;
using device::ContactsStore;
using device::Person;

class ContactsStoreTest : public OrinTest {
 protected:
  void SetUp() override {
    // Two people, one of them with nothing but a last name, so a granted book yields 2 and a
    // refused one 0.
    store->setPeople({Person{"三", {}, "张", {{device::kPhoneMobileLabel, "13800000000"}}},
                      Person{{}, {}, "李", {}}});
  }

  // The completion runs on another thread, so its writes go under the mutex. onMainThread starts
  // as true so that a later false must have been written by the completion.
  struct Heard {
    std::mutex mutex;
    int calls = 0;
    bool granted = false;
    bool onMainThread = true;
  };
  // The lambda owns a share of the record, so a late completion still has somewhere to write.
  AddressBook::AccessCompletion recorder(std::shared_ptr<Heard> heard) {
    return [heard](bool granted) {
      std::lock_guard lock(heard->mutex);
      ++heard->calls;
      heard->granted = granted;
      heard->onMainThread = platform::RunLoop::isMainThread();
    };
  }

  std::shared_ptr<ContactsStore> store = ContactsStore::shared();
};

TEST_F(ContactsStoreTest, RequestWaitsForThePromptAndIsAnsweredOnAnotherThread) {
  auto book = AddressBook::createWithOptions();
  ASSERT_TRUE(book);
  auto heard = std::make_shared<Heard>();
  book->requestAccess(recorder(heard));
  env.runUntilIdle();
  EXPECT_EQ(heard->calls, 0) << "the prompt is still up";
  EXPECT_EQ(store->pendingRequests(), 1u);
  // An undecided permission hides people just as a refusal does: the book yields an empty list,
  // although the store holds two.
  EXPECT_TRUE(book->copyArrayOfAllPeople().empty());

  store->answerPrompt(true);
  env.runUntilIdle();
  EXPECT_EQ(heard->calls, 1);
  EXPECT_TRUE(heard->granted);
  EXPECT_FALSE(heard->onMainThread);
  EXPECT_EQ(AddressBook::authorizationStatus(), AuthorizationStatus::Authorized);
  EXPECT_EQ(book->copyArrayOfAllPeople().size(), 2u);
}

TEST_F(ContactsStoreTest, DecidedPermissionAnswersAtOnceAndDenialHidesEveryone) {
  struct Case {
    // The answer set in advance for the prompt. It matters only for NotDetermined; the decided
    // states leave it unset and must still answer by themselves.
    std::optional<bool> promptAnswer;
    AuthorizationStatus before;
    bool granted;
    std::size_t people;
  } cases[] = {
      {true, AuthorizationStatus::NotDetermined, true, 2},
      {false, AuthorizationStatus::NotDetermined, false, 0},
      {std::nullopt, AuthorizationStatus::Denied, false, 0},
      {std::nullopt, AuthorizationStatus::Restricted, false, 0},
      {std::nullopt, AuthorizationStatus::Authorized, true, 2},
  };
  for (const auto& c : cases) {
    // The store is shared by all rounds and a prompt answer changes its status, so each round sets
    // both the status and the answer again.
    store->setAuthorizationStatus(c.before);
    store->setPromptAnswer(c.promptAnswer);
    auto heard = std::make_shared<Heard>();
    auto book = AddressBook::createWithOptions();
    book->requestAccess(recorder(heard));
    env.runUntilIdle();
    EXPECT_EQ(heard->calls, 1) << static_cast<int>(c.before);
    EXPECT_EQ(heard->granted, c.granted) << static_cast<int>(c.before);
    EXPECT_EQ(book->copyArrayOfAllPeople().size(), c.people) << static_cast<int>(c.before);
  }
}

TEST_F(ContactsStoreTest, OlderBookIgnoresThePermissionAndAnUnavailableStoreOpensNothing) {
  store->setAuthorizationStatus(AuthorizationStatus::Denied);
  // The book from create() reads both people despite Denied, whereas createWithOptions follows the
  // permission.
  EXPECT_EQ(AddressBook::create()->copyArrayOfAllPeople().size(), 2u);
  store->setAvailable(false);
  EXPECT_EQ(AddressBook::createWithOptions(), nullptr);
  EXPECT_EQ(AddressBook::create(), nullptr);
}

class PeoplePickerRecorder : public device::PeoplePickerNavigationControllerDelegate {
 public:
  void peoplePickerNavigationControllerDidSelectPerson(device::PeoplePickerNavigationController&,
                                                       const Person& p) override {
    selected.push_back(p.lastName.value_or(""));
  }
  std::optional<bool> peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
      device::PeoplePickerNavigationController&, const Person& p) override {
    asked.push_back(p.lastName.value_or(""));
    // An unset answer stands for a delegate that gives none, which is different from answering
    // false.
    return answer;
  }
  std::vector<std::string> selected, asked;
  std::optional<bool> answer;
};

class PeoplePickerTest : public OrinTest {
 protected:
  void SetUp() override {
    window->setRootViewController(root);
    window->makeKeyAndVisible();
    picker->setPeoplePickerDelegate(delegate);
    root->presentViewController(picker, true);
    env.runUntilIdle();
  }
  std::shared_ptr<ui::Window> window = std::make_shared<ui::Window>();
  std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
  std::shared_ptr<device::PeoplePickerNavigationController> picker =
      std::make_shared<device::PeoplePickerNavigationController>();
  std::shared_ptr<PeoplePickerRecorder> delegate = std::make_shared<PeoplePickerRecorder>();
  Person person{"三", {}, "张", {}};
};

TEST_F(PeoplePickerTest, SystemsFromEightTellTheSelectionEarlierOnesAskWhetherToGoOn) {
  ui::Device::current().systemVersion = "8.0";
  picker->selectPerson(person);
  EXPECT_EQ(delegate->selected, std::vector<std::string>{"张"});
  EXPECT_TRUE(delegate->asked.empty());

  // The same picker now behaves differently, so the version is looked up at each selection and not
  // when the picker is made.
  ui::Device::current().systemVersion = "7.1";
  // False keeps the picker on its list, while the unset answer further down moves on to the
  // person's details.
  delegate->answer = false;
  picker->selectPerson(person);
  EXPECT_EQ(delegate->asked, std::vector<std::string>{"张"});
  EXPECT_FALSE(picker->isShowingPersonDetails());
  delegate->answer = std::nullopt;
  picker->selectPerson(person);
  EXPECT_TRUE(picker->isShowingPersonDetails()) << "no answer goes on to the details";
}

TEST_F(PeoplePickerTest, CancelWithoutAnAnsweringDelegateDismissesThePicker) {
  EXPECT_EQ(root->presentedViewController(), picker);
  // The recorder is the delegate but overrides no cancel callback, so the dismissal has to happen
  // without its help.
  picker->cancel();
  env.runUntilIdle();
  EXPECT_EQ(root->presentedViewController(), nullptr);
}

}  // namespace
