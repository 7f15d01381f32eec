#include "tools/payserver/tries.h"

#include "tools/payserver/model.h"

namespace payserver {

const TryRule& tryRule(TryKind kind) {
  static const TryRule kPassword{"password", Model::kPasswordWrongTries, Model::kWrongTriesSeconds, false};
  static const TryRule kMobileMac{"mobileMac", Model::kMobileMacWrongTries, Model::kWrongTriesSeconds, false};
  static const TryRule kCardAtReader{"cardAtReader", Model::kCardWrongTries, Model::kCardLockSeconds, true};
  static const TryRule kCardNotPresent{"cardNotPresent", Model::kCardWrongTries, Model::kCardLockSeconds, true};
  static const TryRule kCardNotPresentTotal{"cardNotPresentTotal", Model::kCardNotPresentTotalTries,
                                            Model::kCardLockSeconds, true};
  static const TryRule kPrepaidCard{"prepaidCard", Model::kCardWrongTries, Model::kCardLockSeconds, true};
  switch (kind) {
    case TryKind::Password:
      return kPassword;
    case TryKind::MobileMac:
      return kMobileMac;
    case TryKind::CardAtReader:
      return kCardAtReader;
    case TryKind::CardNotPresent:
      return kCardNotPresent;
    case TryKind::CardNotPresentTotal:
      return kCardNotPresentTotal;
    case TryKind::PrepaidCard:
      break;
  }
  return kPrepaidCard;
}

}  // namespace payserver
