// The banks, provinces and cities the server knows (those the application
// ships in its resources), and the branches of each bank in each city.
// A branch's identifier is the bank's identifier, the city code and a
// two-digit number: "102" "310100" "07" is branch 7 of bank 102 in the
// city 310100. Each bank has kBranchesPerCity branches in every city.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/value.h"

namespace payserver {

// The shipped resource texts (compiled in).
extern const char* const kBankListJson;
extern const char* const kCitiesJson;

struct BankBranch {
  std::string branchId;
  std::string branchName;
  std::string bankId;
  std::string bankName;
  std::string provinceCode;
  std::string provinceName;
  std::string cityCode;
  std::string cityName;
};

inline constexpr int kBranchesPerCity = 25;

// The second-level result of the bank and branch lists: [{resultCode
// "0000", message}].
platform::Value listResult();

// The head offices as rows {bankId, bankName}, in the resource's order.
const platform::Value& headQuarterBanks();
// The bank's name, if the bank is known.
std::optional<std::string> headQuarterBankName(const std::string& bankId);
// The branches of a known bank in a city of the province, in number
// order; nothing when the bank, the province or the city (in that
// province) is unknown.
std::optional<std::vector<BankBranch>> branchesIn(const std::string& bankId,
                                                  const std::string& provinceCode,
                                                  const std::string& cityCode);
// The branch with the identifier, if there is one.
std::optional<BankBranch> branchById(const std::string& branchId);

}  // namespace payserver
