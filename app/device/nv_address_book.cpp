/*
 * Reads the device's address book and turns people into dictionaries of name and phone numbers.
 * The system version decides the way in: from 6.0 on a book is opened with options and access is
 * requested before the count or the full list is read, while older systems open it directly.
 * Creating the shared reader waits for that answer and stores the count, whereas allContactsInfo
 * returns at once and delivers its list later. Apart from the count no contact data is kept, so
 * each read opens the book anew.
 */
#include "app/device/nv_address_book.h"

#include <condition_variable>
#include <mutex>

#include "app/device/nv_pick_contacts_info.h"
#include "app/screens/msg_help.h"
#include "platform/device/contacts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "server/models/model_user_info.h"

namespace {

// A person without phone numbers still gets the phones key, with an empty array, so readers need
// not test for it.
platform::Value contactOf(const device::Person& person) {
  platform::Value phones = platform::Value::array();
  for (const auto& phone : person.phones) phones.push_back(phone.value);
  return platform::Value{{kContactsName, NVPickContactsInfo::personName(person)},
                         {kContactsPhones, std::move(phones)}};
}

platform::Value contactsOf(const std::shared_ptr<device::AddressBook>& book) {
  platform::Value contacts = platform::Value::array();
  // A book that could not be opened gives an empty array, the same result as a book without
  // people.
  if (!book) return contacts;
  for (const auto& person : book->copyArrayOfAllPeople()) contacts.push_back(contactOf(person));
  return contacts;
}

bool addressBookHasPermission() { return ui::Device::current().systemVersionNumber() >= 6.0; }

}  // namespace

std::shared_ptr<NVAddressBook> NVAddressBook::sharedNVAddressBook() {
  static platform::Singleton<NVAddressBook> s;
  return s.get([] { return std::make_shared<NVAddressBook>(); });
}

NVAddressBook::NVAddressBook() { readPeopleCount(); }

void NVAddressBook::readPeopleCount() {
  std::shared_ptr<device::AddressBook> book;
  if (addressBookHasPermission()) {
    book = device::AddressBook::createWithOptions();
    if (book) {
      // The answer arrives on another thread; wait for it, whatever it is.
      struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
      };
      // Shared with the callback, so the mutex and condition stay alive until both sides have
      // finished with them.
      auto wait = std::make_shared<Wait>();
      book->requestAccess([wait](bool) {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->cv.notify_all();
      });
      std::unique_lock lock(wait->mutex);
      // The predicate covers an answer that came before the wait began, when the notification has
      // already passed, and also spurious wake-ups.
      wait->cv.wait(lock, [&] { return wait->done; });
    }
  } else {
    book = device::AddressBook::create();
  }
  // Without a book the count stays 0 and the user session is not told anything; an opened book is
  // reported even when it holds nobody.
  if (!book) return;
  peopleCount_ = static_cast<std::int64_t>(book->copyArrayOfAllPeople().size());
  ModelUserInfo::setContacts(peopleCount_);
}

// Only looks at the status and does not ask for access, so an undecided status brings up the
// settings alert just as a refusal does.
bool NVAddressBook::checkAuthorizationStatus() const {
  if (!addressBookHasPermission()) return true;
  if (device::AddressBook::authorizationStatus() == device::AuthorizationStatus::Authorized) {
    return true;
  }
  platform::Value name = platform::Bundle::main()->infoValue("CFBundleDisplayName");
  MsgHelp::alertTitle(platform::format("请打开该%@的通讯录服务", name),
                      platform::format("位于：【设置】-【隐私】-【通讯录】-【%@】", name));
  return false;
}

void NVAddressBook::allContactsInfo(
    std::function<void(const platform::Value& contacts)> completion) const {
  // The one way out for all three paths below, so the completion is run through the main run loop
  // whichever path is taken. An empty completion is allowed and ignored.
  auto deliver = [completion = std::move(completion)](platform::Value contacts) {
    platform::performOnMain([completion, contacts = std::move(contacts)] {
      if (completion) completion(contacts);
    });
  };
  if (!addressBookHasPermission()) {
    deliver(contactsOf(device::AddressBook::create()));
    return;
  }
  // The access callback captures this pointer, because the method may have returned, and its local
  // reference gone, by the time the answer comes.
  auto book = device::AddressBook::createWithOptions();
  if (!book) {
    deliver(platform::Value::array());
    return;
  }
  // Read once access is decided; the answer comes on the contacts thread.
  book->requestAccess([book, deliver](bool) { deliver(contactsOf(book)); });
}

// Does not request access itself; it reads whatever the book yields now. The index refers to a
// fresh copy of the people, so it may not match a list fetched earlier if the book has changed
// since.
std::optional<platform::Value> NVAddressBook::readContactAtIndex(std::int64_t index) const {
  auto book = addressBookHasPermission() ? device::AddressBook::createWithOptions()
                                         : device::AddressBook::create();
  if (!book || index < 0) return std::nullopt;
  const auto people = book->copyArrayOfAllPeople();
  // With three people, index 2 gives the last one and 3 gives nothing. Negative values were turned
  // away above, so the cast keeps the value.
  if (static_cast<std::uint64_t>(index) >= people.size()) return std::nullopt;
  return contactOf(people[static_cast<std::size_t>(index)]);
}
