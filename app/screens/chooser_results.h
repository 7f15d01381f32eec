// The bank, province, city and branch choosers of the account screens, as
// the screens that open them see them: what a chooser hands to the screen
// below it (the row tapped), and what narrows a chooser to one province,
// city or bank. A screen of a library below the account screens opens the
// choosers by class name and meets them through these interfaces alone.
#pragma once

#include <string>

#include "platform/foundation/value.h"

// A bank row {bankName, bankId}.
class BankSelectDelegate {
 public:
  virtual ~BankSelectDelegate() = default;
  virtual void setTheBank(const platform::Value& bank) = 0;
};

// A province row {provinceName, provinceCode, citys}.
class ProvinceSelectDelegate {
 public:
  virtual ~ProvinceSelectDelegate() = default;
  virtual void setTheProvince(const platform::Value& province) = 0;
};

// A city row {cityName, cityCode}.
class CitySelectDelegate {
 public:
  virtual ~CitySelectDelegate() = default;
  virtual void setTheCity(const platform::Value& city) = 0;
};

// A branch row {bankName, bankId = the branch's identifier}.
class BankBranchSelectDelegate {
 public:
  virtual ~BankBranchSelectDelegate() = default;
  virtual void setTheBankBranch(const platform::Value& branch) = 0;
};

// What a chooser lists may depend on the province (`provinceCode`), the
// city (`cityCode`) and the head-office bank (`bankId`) chosen before; a
// chooser takes those it needs and ignores the others.
class ChooserScope {
 public:
  virtual ~ChooserScope() = default;
  virtual void setProvinceId(const std::string& /*provinceCode*/) {}
  virtual void setCityId(const std::string& /*cityCode*/) {}
  virtual void setBankId(const std::string& /*bankId*/) {}
};
