// One pick of a contact: shows the system contact picker over the whole
// application and hands the caller the chosen person's name and first
// mobile number, cleaned of brackets, blanks, hyphens and the dial
// prefixes "+86" and "17951". The caller keeps the object until the result.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/device/contacts.h"

class NVPickContactsInfo : public device::PeoplePickerNavigationControllerDelegate,
                           public std::enable_shared_from_this<NVPickContactsInfo> {
 public:
  using ResultCallback = std::function<void(const std::string& name, const std::string& phone)>;

  // Stores the callback and shows the picker; the callback runs once, with
  // the picked person, and is then forgotten.
  void pickContactsPhone(ResultCallback callback);
  // Stores the callback and shows the picker; the pick never calls it.
  void pickContactsList(ResultCallback callback);

  bool hasPickContactsPhone() const { return static_cast<bool>(pickContactsPhone_); }

  // Handles a picked person: name and first mobile number to the callback.
  void displayPerson(const device::Person& person);

  // The number as delivered: "(", ")", " " and "-" removed everywhere, then
  // a leading "+86" and a leading "17951" (the dial prefixes).
  static std::string cleanPhoneNumber(std::string number);
  // First, middle and last name joined without separators; absent parts
  // contribute nothing.
  static std::string personName(const device::Person& person);

  // The picker's delegate.
  void peoplePickerNavigationControllerDidSelectPerson(device::PeoplePickerNavigationController&,
                                                       const device::Person& person) override;
  std::optional<bool> peoplePickerNavigationControllerShouldContinueAfterSelectingPerson(
      device::PeoplePickerNavigationController&, const device::Person& person) override;
  void peoplePickerNavigationControllerDidSelectPersonProperty(
      device::PeoplePickerNavigationController&, const device::Person&, int property,
      int identifier) override;
  std::optional<bool> peoplePickerNavigationControllerShouldContinueAfterSelectingPersonProperty(
      device::PeoplePickerNavigationController&, const device::Person&, int property,
      int identifier) override;
  void peoplePickerNavigationControllerDidCancel(device::PeoplePickerNavigationController&) override;

 private:
  void showPicker();
  static void dismissPicker();

  ResultCallback pickContactsPhone_;
  ResultCallback pickContacts_;
};
