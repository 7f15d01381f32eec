#include "tools/payserver/tries.h"

#include <iterator>

#include "tools/payserver/model.h"

namespace payserver {

const TryRule& tryRule(TryKind kind) {
  // In the order of TryKind.
  static const TryRule kRules[] = {
      {"password", Model::kPasswordWrongTries, Model::kWrongTriesSeconds, false},
      {"mobileMac", Model::kMobileMacWrongTries, Model::kWrongTriesSeconds, false},
      {"cardAtReader", Model::kCardWrongTries, Model::kCardLockSeconds, true},
      {"cardNotPresent", Model::kCardWrongTries, Model::kCardLockSeconds, true},
      {"cardNotPresentTotal", Model::kCardNotPresentTotalTries, Model::kCardLockSeconds, true},
      {"prepaidCard", Model::kCardWrongTries, Model::kCardLockSeconds, true},
      {"cardProof", kCardProofWrongTries, Model::kCardLockSeconds, false},
  };
  static_assert(std::size(kRules) == static_cast<std::size_t>(TryKind::CardProof) + 1);
  return kRules[static_cast<std::size_t>(kind)];
}

}  // namespace payserver
