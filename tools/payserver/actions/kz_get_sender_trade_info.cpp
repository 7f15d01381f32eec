// The gift packs the signed-in user sent on a range of days.
#include "tools/payserver/actions/gift_packs.h"

namespace payserver {

Answer kzGetSenderTradeInfo(ActionContext& c) { return giftPackList(c, true); }

}  // namespace payserver
