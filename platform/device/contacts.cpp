/*
 * Serves the address book from one shared store and plays the people picker that reports a choice
 * to its delegate. An AddressBook holds just a flag for whether permission counts; the people, the
 * status and the waiting access requests live in ContactsStore under one mutex. An access request
 * is decided at once or parked until answerPrompt, and its callback then goes to the store's own
 * thread. The picker holds its delegate weakly and chooses the callback by system version.
 */
#include "platform/device/contacts.h"

#include "platform/foundation/singleton.h"
#include "platform/foundation/thread.h"
#include "platform/ui/bar_items.h"
#include "platform/ui/device.h"

namespace device {

std::shared_ptr<AddressBook> AddressBook::createWithOptions() {
  if (!ContactsStore::shared()->isAvailable()) return nullptr;
  return std::make_shared<AddressBook>(true);
}

std::shared_ptr<AddressBook> AddressBook::create() {
  if (!ContactsStore::shared()->isAvailable()) return nullptr;
  return std::make_shared<AddressBook>(false);
}

AuthorizationStatus AddressBook::authorizationStatus() {
  return ContactsStore::shared()->authorizationStatus();
}

void AddressBook::requestAccess(AccessCompletion completion) {
  ContactsStore::shared()->requestAccess(std::move(completion));
}

// A book from create() skips the status check and returns the people even when the status is
// Denied; one from createWithOptions() gives an empty list for anything but Authorized.
std::vector<Person> AddressBook::copyArrayOfAllPeople() const {
  auto store = ContactsStore::shared();
  if (needsPermission_ && store->authorizationStatus() != AuthorizationStatus::Authorized) {
    return {};
  }
  return store->people();
}

std::shared_ptr<ContactsStore> ContactsStore::shared() {
  static platform::Singleton<ContactsStore> s;
  return s.get([] { return std::make_shared<ContactsStore>(); });
}

ContactsStore::ContactsStore() : thread_(std::make_unique<platform::Thread>("contacts")) {
  thread_->start();
}

ContactsStore::~ContactsStore() { thread_->stop(); }

AuthorizationStatus ContactsStore::authorizationStatus() const {
  std::lock_guard lock(mutex_);
  return status_;
}

bool ContactsStore::isAvailable() const {
  std::lock_guard lock(mutex_);
  return available_;
}

std::vector<Person> ContactsStore::people() const {
  std::lock_guard lock(mutex_);
  return people_;
}

// An empty completion is dropped here, so requestAccess and answerPrompt need not check for one.
void ContactsStore::answer(AddressBook::AccessCompletion completion, bool granted) {
  if (!completion) return;
  thread_->perform([completion = std::move(completion), granted] { completion(granted); });
}

void ContactsStore::requestAccess(AddressBook::AccessCompletion completion) {
  bool granted = false;
  {
    std::lock_guard lock(mutex_);
    if (status_ == AuthorizationStatus::NotDetermined) {
      // With no prepared answer the status stays NotDetermined and the request waits for
      // answerPrompt. A prepared false sets Denied, so this request and later ones hear false
      // without waiting.
      if (!promptAnswer_) {
        pending_.push_back(std::move(completion));
        return;
      }
      status_ = *promptAnswer_ ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    }
    granted = status_ == AuthorizationStatus::Authorized;
  }
  answer(std::move(completion), granted);
}

void ContactsStore::setPeople(std::vector<Person> people) {
  std::lock_guard lock(mutex_);
  people_ = std::move(people);
}

void ContactsStore::setAuthorizationStatus(AuthorizationStatus status) {
  std::lock_guard lock(mutex_);
  status_ = status;
}

void ContactsStore::setAvailable(bool available) {
  std::lock_guard lock(mutex_);
  available_ = available;
}

void ContactsStore::setPromptAnswer(std::optional<bool> grant) {
  std::lock_guard lock(mutex_);
  promptAnswer_ = grant;
}

void ContactsStore::answerPrompt(bool grant) {
  std::vector<AddressBook::AccessCompletion> waiting;
  {
    std::lock_guard lock(mutex_);
    // A status decided while requests waited wins over this answer: with Denied already set,
    // answerPrompt(true) leaves it and the waiting requests hear false.
    if (status_ == AuthorizationStatus::NotDetermined) {
      status_ = grant ? AuthorizationStatus::Authorized : AuthorizationStatus::Denied;
    }
    grant = status_ == AuthorizationStatus::Authorized;
    // Emptying the list under the lock hands each waiting request to a single call, so none is
    // answered twice.
    waiting.swap(pending_);
  }
  for (auto& completion : waiting) answer(std::move(completion), grant);
}

std::size_t ContactsStore::pendingRequests() const {
  std::lock_guard lock(mutex_);
  return pending_.size();
}

void PeoplePickerNavigationControllerDelegate::peoplePickerNavigationControllerDidCancel(
    PeoplePickerNavigationController& picker) {
  picker.dismissViewController(true);
}

PeoplePickerNavigationController::PeoplePickerNavigationController() = default;

void PeoplePickerNavigationController::viewDidLoad() {
  ui::ViewController::viewDidLoad();
  setTitle("所有联系人");
  auto self = std::static_pointer_cast<PeoplePickerNavigationController>(shared_from_this());
  // The button's handler outlives this call, so it holds the picker weakly; a strong pointer could
  // keep the picker alive through its own item.
  std::weak_ptr<PeoplePickerNavigationController> weak = self;
  navigationItem().setRightBarButtonItem(ui::BarButtonItem::withSystemItem(
      ui::BarButtonSystemItem::Cancel, "cancel", [weak](ui::BarButtonItem&) {
        if (auto picker = weak.lock()) picker->cancel();
      }));
}

void PeoplePickerNavigationController::selectPerson(const Person& person) {
  auto self = shared_from_this();  // the delegate may dismiss and release the picker
  auto d = peoplePickerDelegate();
  if (ui::Device::current().systemVersionNumber() >= 8.0) {
    if (d) d->peoplePickerNavigationControllerDidSelectPerson(*this, person);
    return;
  }
  // An explicit false keeps the details closed; no delegate, or a delegate without an answer,
  // counts as true.
  std::optional<bool> goOn;
  if (d) goOn = d->peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(*this, person);
  showingDetails_ = goOn.value_or(true);
}

void PeoplePickerNavigationController::selectProperty(const Person& person, int property,
                                                      int identifier) {
  auto self = shared_from_this();
  auto d = peoplePickerDelegate();
  if (!d) return;
  if (ui::Device::current().systemVersionNumber() >= 8.0) {
    d->peoplePickerNavigationControllerDidSelectPersonProperty(*this, person, property, identifier);
  } else {
    d->peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
        *this, person, property, identifier);
  }
}

// A live delegate decides what cancelling does: the inherited callback dismisses the picker, while
// an override that does not dismiss leaves it on screen.
void PeoplePickerNavigationController::cancel() {
  auto self = shared_from_this();
  if (auto d = peoplePickerDelegate()) {
    d->peoplePickerNavigationControllerDidCancel(*this);
  } else {
    dismissViewController(true);
  }
}

}  // namespace device
