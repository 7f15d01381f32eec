/*
 * Shows the system contact picker and turns the picked person into a name and a cleaned mobile
 * number for a stored callback. Both person-selected delegate methods dismiss the picker and then
 * go to displayPerson, which finds the number and uses up the callback. The picker holds only a
 * weak delegate.
 */
#include "app/device/nv_pick_contacts_info.h"

#include "platform/foundation/format.h"
#include "platform/ui/application.h"

namespace {

std::shared_ptr<ui::ViewController> keyRoot() {
  auto window = ui::Application::shared()->keyWindow();
  return window ? window->rootViewController() : nullptr;
}

void removeAll(std::string& text, std::string_view what) {
  // The search resumes at the same index because the text after the match has moved there. An
  // empty search text would loop for ever.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
    text.erase(at, what.size());
  }
}

void removeLeading(std::string& text, std::string_view prefix) {
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
}

}  // namespace

void NVPickContactsInfo::pickContactsPhone(ResultCallback callback) {
  pickContactsPhone_ = std::move(callback);
  showPicker();
}

void NVPickContactsInfo::pickContactsList(ResultCallback callback) {
  pickContacts_ = std::move(callback);
  showPicker();
}

void NVPickContactsInfo::showPicker() {
  auto picker = std::make_shared<device::PeoplePickerNavigationController>();
  picker->setPeoplePickerDelegate(weak_from_this());
  if (auto root = keyRoot()) root->presentViewController(picker, true);
}

void NVPickContactsInfo::dismissPicker() {
  if (auto root = keyRoot()) root->dismissViewController(true);
}

std::string NVPickContactsInfo::personName(const device::Person& person) {
  // Absent parts are formatted as "(null)", which is then cut out of the joined name.
  std::string name =
      platform::format("%@%@%@", person.firstName, person.middleName, person.lastName);
  removeAll(name, "(null)");
  return name;
}

std::string NVPickContactsInfo::cleanPhoneNumber(std::string number) {
  for (std::string_view mark : {"(", ")", " ", "-"}) removeAll(number, mark);
  // The dial prefixes only where they stand in front: the same digits
  // inside a number are part of it.
  removeLeading(number, "+86");
  // Tested after "+86" is gone, so both can go: "+86 179-51 123" becomes "+8617951123", then
  // "17951123", then "123".
  removeLeading(number, "17951");
  return number;
}

void NVPickContactsInfo::displayPerson(const device::Person& person) {
  auto self = shared_from_this();  // callers release this object from their callback
  std::string name = personName(person);
  const device::LabeledValue* mobile = nullptr;
  // The first number with the mobile label wins; later ones are ignored.
  for (const auto& phone : person.phones) {
    if (phone.label == device::kPhoneMobileLabel) {
      mobile = &phone;
      break;
    }
  }
  if (!mobile) return;
  std::string number = cleanPhoneNumber(mobile->value);
  if (pickContactsPhone_) {
    // Moved out and cleared before the call, so a callback that starts another pick can store a
    // new one without losing it. The explicit clear is needed because a moved-from std::function
    // has an unspecified state.
    ResultCallback callback = std::move(pickContactsPhone_);
    pickContactsPhone_ = nullptr;
    callback(name, number);
  }
}

void NVPickContactsInfo::peoplePickerNavigationControllerDidSelectPerson(
    device::PeoplePickerNavigationController&, const device::Person& person) {
  dismissPicker();
  displayPerson(person);
}

std::optional<bool> NVPickContactsInfo::peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
    device::PeoplePickerNavigationController&, const device::Person& person) {
  dismissPicker();
  displayPerson(person);
  // False keeps the picker from going on to the person's details. Should both selection methods
  // run for one pick, the second finds no callback.
  return false;
}

void NVPickContactsInfo::peoplePickerNavigationControllerDidSelectPersonProperty(
    device::PeoplePickerNavigationController&, const device::Person&, int, int) {}

std::optional<bool>
NVPickContactsInfo::peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
    device::PeoplePickerNavigationController&, const device::Person&, int, int) {
  return false;
}

void NVPickContactsInfo::peoplePickerNavigationControllerDidCancel(
    device::PeoplePickerNavigationController&) {
  dismissPicker();
}
