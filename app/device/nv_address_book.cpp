#include "app/device/nv_address_book.h"

#include <condition_variable>
#include <mutex>

#include "app/screens/msg_help.h"
#include "platform/device/contacts.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/device.h"
#include "server/models/model_user_info.h"

std::shared_ptr<NVAddressBook> NVAddressBook::sharedNVAddressBook() {
  static platform::Singleton<NVAddressBook> s;
  return s.get([] { return std::make_shared<NVAddressBook>(); });
}

NVAddressBook::NVAddressBook() { readPeopleCount(); }

void NVAddressBook::readPeopleCount() {
  std::shared_ptr<device::AddressBook> book;
  if (ui::Device::current().systemVersionNumber() >= 6.0) {
    book = device::AddressBook::createWithOptions();
    if (book) {
      // The answer arrives on another thread; wait for it, whatever it is.
      struct Wait {
        std::mutex mutex;
        std::condition_variable cv;
        bool done = false;
      };
      auto wait = std::make_shared<Wait>();
      book->requestAccess([wait](bool) {
        std::lock_guard lock(wait->mutex);
        wait->done = true;
        wait->cv.notify_all();
      });
      std::unique_lock lock(wait->mutex);
      wait->cv.wait(lock, [&] { return wait->done; });
    }
  } else {
    book = device::AddressBook::create();
  }
  if (!book) return;
  peopleCount_ = static_cast<std::int64_t>(book->copyArrayOfAllPeople().size());
  ModelUserInfo::setContacts(peopleCount_);
}

bool NVAddressBook::checkAuthorizationStatus() const {
  if (ui::Device::current().systemVersionNumber() < 6.0) return true;
  if (device::AddressBook::authorizationStatus() == device::AuthorizationStatus::Authorized) {
    return true;
  }
  platform::Value name = platform::Bundle::main()->infoValue("CFBundleDisplayName");
  MsgHelp::alertTitle(platform::format("请打开该%@的通讯录服务", name),
                      platform::format("位于：【设置】-【隐私】-【通讯录】-【%@】", name));
  return false;
}
