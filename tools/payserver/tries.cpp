/*
 * Looks up the limit, the window and the digest rule of a kind of wrong try in one fixed table,
 * which the counter in try_book.cpp follows.
 */
#include "tools/payserver/tries.h"

#include <iterator>

#include "tools/payserver/model.h"

namespace payserver {

const TryRule& tryRule(TryKind kind) {
  // In the order of TryKind.
  static const TryRule kRules[] = {
      {"password", TryBook::kPasswordWrongTries, TryBook::kWrongTriesSeconds, false},
      {"mobileMac", CodeBook::kMobileMacWrongTries, TryBook::kWrongTriesSeconds, false},
      {"cardAtReader", TryBook::kCardWrongTries, TryBook::kCardLockSeconds, true},
      {"cardNotPresent", TryBook::kCardWrongTries, TryBook::kCardLockSeconds, true},
      {"cardNotPresentTotal", TryBook::kCardNotPresentTotalTries, TryBook::kCardLockSeconds, true},
      {"prepaidCard", TryBook::kCardWrongTries, TryBook::kCardLockSeconds, true},
      {"cardProof", kCardProofWrongTries, TryBook::kCardLockSeconds, false},
  };
  // Stops the build when a kind is added without its row; CardProof must stay the last kind for
  // this, and rows in the wrong order still compile.
  static_assert(std::size(kRules) == static_cast<std::size_t>(TryKind::CardProof) + 1);
  return kRules[static_cast<std::size_t>(kind)];
}

}  // namespace payserver
