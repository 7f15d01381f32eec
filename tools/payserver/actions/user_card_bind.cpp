// Binds an issued prepaid card to the signed-in user by its number
// (`cardNo`, digits) and its card password (`cardPassword`, which travels
// as typed inside the signed envelope). A card bound to anyone is not
// bound again. Wrong card passwords are counted per card number, as its
// issuer counts wrong PINs (a locked card is refused whatever password
// comes), a number no card has among them: the answers tell no number
// that is issued. The card's password is kept hashed. A card of the user's
// whose number the bank can no longer read is bound again so.
#include "tools/payserver/actions/card_payments.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/wallet_records.h"
#include "tools/payserver/passwords.h"

namespace payserver {

namespace {

bool isPrepaidCardNumber(const std::string& cardNo) {
  return !cardNo.empty() && cardNo.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

void userCardBindAhead(ActionContext& c) {
  const std::string cardNo = c.field("cardNo");
  if (!isPrepaidCardNumber(cardNo)) return;
  const std::string kept = keptPrepaidCardPassword(prepaidCardByNumber(c.model, cardNo));
  const std::string typed = c.field("cardPassword");
  c.comparedAhead.push_back({kept, typed, passwordMatches(kept, typed)});
}

Answer userCardBind(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  const std::string cardNo = c.field("cardNo");
  if (!isPrepaidCardNumber(cardNo)) return c.answer(codes::kBadField, "预付卡卡号错误");
  auto card = prepaidCardByNumber(c.model, cardNo);
  if (auto refused = refusePrepaidCardPassword(c, cardNo,
                                               prepaidCardPasswordMatches(c, card, c.field("cardPassword")),
                                               codes::kBadField, "预付卡卡号或密码错误"))
    return *refused;
  // A card of the user's own whose number the bank can no longer read is
  // bound again: the number typed is its number (the card was found by its
  // digest), and is kept anew.
  if (card->owner == c.user->mobileNo && !card->numberUnreadable)
    return c.answer(codes::kBadField, "该预付卡已绑定");
  if (!card->owner.empty() && card->owner != c.user->mobileNo)
    return c.answer(codes::kBadField, "该预付卡已被其他用户绑定");
  PrepaidCard bound = *card;
  bound.cardNo = cardNo;
  bound.numberUnreadable = false;
  bound.sealedNumber.clear();
  rebindPrepaidCard(c.model, bound, c.user->mobileNo);
  return c.answer(codes::kOk, "绑定成功");
}

}  // namespace payserver
