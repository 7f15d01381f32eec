// The process's reader of the address book: it asks for access once, when
// it is created, and keeps the number of people the book held then; and
// it checks the permission with an alert that tells where to grant it.
#pragma once

#include <cstdint>
#include <memory>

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

  NVAddressBook();

 private:
  void readPeopleCount();

  std::int64_t peopleCount_ = 0;
};
