// The process's reader of the address book: it asks for access once, when
// it is created, and keeps the number of people the book held then; and
// it checks the permission with an alert that tells where to grant it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "platform/foundation/value.h"

// The keys of a contact dictionary: the person's name (first, middle and
// last joined) and the list of the person's phone numbers as written.
inline constexpr const char* kContactsName = "CONTACTS_NAME";
inline constexpr const char* kContactsPhones = "CONTACTS_PHONES";

class NVAddressBook {
 public:
  // Created on first use. Creation blocks the calling thread until the
  // access request has been answered (the permission prompt is answered
  // by the person meanwhile), then counts the people and hands the count
  // to the user session.
  static std::shared_ptr<NVAddressBook> sharedNVAddressBook();

  // True when access is granted (always before system 6.0). Otherwise
  // shows the settings alert and answers false.
  bool checkAuthorizationStatus() const;

  // People in the book at creation; 0 when access was refused or the book
  // could not be opened.
  std::int64_t peopleCount() const { return peopleCount_; }

  // A list kept for callers; empty from creation on (nothing fills it).
  const platform::Value& contactsArray() const { return contactsArray_; }

  // Every person of the book as a contact dictionary, in the book's order.
  // Access is asked for first (the prompt comes up while it is undecided);
  // the callback runs once, on the main run loop, with the list: empty
  // when access is refused or the book cannot be opened.
  void allContactsInfo(std::function<void(const platform::Value& contacts)> completion) const;
  // The person at `index` (0 the first) as a contact dictionary; nothing
  // when there is no such person or the book cannot be read now.
  std::optional<platform::Value> readContactAtIndex(std::int64_t index) const;

  NVAddressBook();

 private:
  void readPeopleCount();

  std::int64_t peopleCount_ = 0;
  platform::Value contactsArray_ = platform::Value::array();
};
