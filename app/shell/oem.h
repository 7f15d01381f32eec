// The edition file: what differs between the editions (brandings) of the
// application, read once from the resource "OEM.plist" and never written.
#pragma once

#include <memory>
#include <string_view>

#include "platform/foundation/value_fwd.h"

class OEM {
 public:
  OEM();
  ~OEM();
  OEM(const OEM&) = delete;
  OEM& operator=(const OEM&) = delete;

  // The shared instance; the file is read when it is first asked for.
  static std::shared_ptr<OEM> shareInstance();

  // The edition dictionary; empty when the file is missing or unreadable.
  const platform::Value& data() const { return *data_; }

  // The value under the key; null when the edition has none.
  static platform::Value valueFor(std::string_view key);
  // The whole edition dictionary.
  static platform::Value alldata();

 private:
  std::unique_ptr<platform::Value> data_;
};
