// The address book: its permission, the people with their labelled phone
// numbers, and the system's people picker. The test face plays the person
// who answers the permission prompt and picks (or does not pick) someone.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/view_controller.h"

namespace platform {
class Thread;
}

namespace device {

// The platform's numbering of the address-book permission.
enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, Authorized = 3 };

// The platform's own labels of phone numbers.
inline constexpr const char* kPhoneMobileLabel = "_$!<Mobile>!$_";
inline constexpr const char* kPhoneIPhoneLabel = "iPhone";
inline constexpr const char* kPhoneMainLabel = "_$!<Main>!$_";
inline constexpr const char* kHomeLabel = "_$!<Home>!$_";
inline constexpr const char* kWorkLabel = "_$!<Work>!$_";

struct LabeledValue {
  std::string label;
  std::string value;
};

// One person of the address book; absent name parts are nothing.
struct Person {
  std::optional<std::string> firstName;
  std::optional<std::string> middleName;
  std::optional<std::string> lastName;
  std::vector<LabeledValue> phones;  // in the book's order
};

// An opened address book.
class AddressBook {
 public:
  using AccessCompletion = std::function<void(bool granted)>;

  // The book as systems with a permission open it; nothing when the
  // store cannot be opened.
  static std::shared_ptr<AddressBook> createWithOptions();
  // The call of systems before the permission existed: no permission is
  // asked for or checked.
  static std::shared_ptr<AddressBook> create();

  static AuthorizationStatus authorizationStatus();

  // Asks for access. Answered on the contacts thread, not the caller's:
  // at once when the permission is decided, otherwise when the person
  // answers the prompt.
  void requestAccess(AccessCompletion completion);

  // Everyone in the book; nobody while access is not granted.
  std::vector<Person> copyArrayOfAllPeople() const;

  explicit AddressBook(bool needsPermission) : needsPermission_(needsPermission) {}

 private:
  bool needsPermission_;
};

// The store behind every address book, with its test face.
class ContactsStore {
 public:
  static std::shared_ptr<ContactsStore> shared();
  ContactsStore();
  ~ContactsStore();

  AuthorizationStatus authorizationStatus() const;
  bool isAvailable() const;
  std::vector<Person> people() const;
  void requestAccess(AddressBook::AccessCompletion completion);

  // ---- Test face ----
  void setPeople(std::vector<Person> people);
  void setAuthorizationStatus(AuthorizationStatus status);
  // An address book that cannot be opened at all.
  void setAvailable(bool available);
  // How the person answers the permission prompt when it comes up; without
  // an answer the prompt stays up until answerPrompt.
  void setPromptAnswer(std::optional<bool> grant);
  // The person answers the prompt that is up: every waiting request hears it.
  void answerPrompt(bool grant);
  std::size_t pendingRequests() const;

 private:
  void answer(AddressBook::AccessCompletion completion, bool granted);

  mutable std::mutex mutex_;
  std::vector<Person> people_;
  AuthorizationStatus status_ = AuthorizationStatus::NotDetermined;
  bool available_ = true;
  std::optional<bool> promptAnswer_;
  std::vector<AddressBook::AccessCompletion> pending_;
  std::unique_ptr<platform::Thread> thread_;
};

class PeoplePickerNavigationController;

// The picker's delegate. On systems from 8.0 a picked person goes to
// didSelectPerson; before, to shouldContinueAfterSelectingPerson, whose
// true answer (or no answer) goes on to the person's details.
class PeoplePickerNavigationControllerDelegate {
 public:
  virtual ~PeoplePickerNavigationControllerDelegate() = default;
  virtual void peoplePickerNavigationControllerDidSelectPerson(PeoplePickerNavigationController&,
                                                               const Person&) {}
  virtual std::optional<bool> peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
      PeoplePickerNavigationController&, const Person&) {
    return std::nullopt;
  }
  virtual void peoplePickerNavigationControllerDidSelectPersonProperty(
      PeoplePickerNavigationController&, const Person&, int /*property*/, int /*identifier*/) {}
  virtual std::optional<bool>
  peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
      PeoplePickerNavigationController&, const Person&, int /*property*/, int /*identifier*/) {
    return std::nullopt;
  }
  // Without a delegate answer the picker dismisses itself.
  virtual void peoplePickerNavigationControllerDidCancel(PeoplePickerNavigationController& picker);
};

// The system contact picker, a screen presented modally.
class PeoplePickerNavigationController : public ui::ViewController {
 public:
  PeoplePickerNavigationController();

  std::shared_ptr<PeoplePickerNavigationControllerDelegate> peoplePickerDelegate() const {
    return delegate_.lock();
  }
  void setPeoplePickerDelegate(std::weak_ptr<PeoplePickerNavigationControllerDelegate> d) {
    delegate_ = std::move(d);
  }

  std::string className() const override { return "ABPeoplePickerNavigationController"; }
  void viewDidLoad() override;

  // Whether the person's details are showing (a pick the delegate let go on).
  bool isShowingPersonDetails() const { return showingDetails_; }

  // ---- Test face: the person using the picker ----
  void selectPerson(const Person& person);
  void selectProperty(const Person& person, int property, int identifier);
  void cancel();

 private:
  std::weak_ptr<PeoplePickerNavigationControllerDelegate> delegate_;
  bool showingDetails_ = false;
};

// The phone-number property of a person.
inline constexpr int kPersonPhoneProperty = 3;

}  // namespace device
