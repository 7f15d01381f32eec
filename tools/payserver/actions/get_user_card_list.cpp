// The prepaid cards bound to the signed-in user, oldest binding first, and
// the user's merged account last (the application takes the last row for
// the merged account): `cardList` holds a record
// "cardIdx,cardType,cardAlias,cardTag" per card, joined by "|". A card
// whose number the bank can no longer read has kPrepaidBindAgainTag for its
// tag, which the app shows.
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/wallet_records.h"

namespace payserver {

Answer getUserCardList(ActionContext& c) {
  if (auto refused = checkOwnMobile(c)) return *refused;
  std::vector<std::string> list;
  for (const auto& card : boundPrepaidCards(c.model, c.user->mobileNo))
    list.push_back(std::to_string(card.cardIdx) + "," + card.cardType + "," + card.cardAlias + "," +
                   (card.numberUnreadable ? std::string(kPrepaidBindAgainTag) : card.cardTag()));
  const ServiceRecord merged = ensureMergedAccount(c.model, c.user->mobileNo);
  list.push_back(std::to_string(merged.id) + "," + kMergedAccountType + "," + kMergedAccountAlias +
                 "," + kMergedAccountTag);
  std::string joined;
  for (const auto& record : list) joined += (joined.empty() ? "" : "|") + record;
  Answer a = c.answer(codes::kOk, "查询成功");
  a.fields = {{"cardList", joined}};
  return a;
}

}  // namespace payserver
