// The gift packs the signed-in user received on a range of days.
#include "tools/payserver/actions/gift_packs.h"

namespace payserver {

Answer kzGetRecverTradeInfo(ActionContext& c) { return giftPackList(c, false); }

}  // namespace payserver
