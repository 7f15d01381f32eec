// Commands of the app host for the payments that no menu offers yet:
//   order AMOUNT_FEN PAYTYPE...  an order of the demo merchant offering the
//                                pay types, handed to the checkout
//   page-result JSON             the bank's card-not-present page reports
//                                its result (qkpay.noCardPayResult)
#pragma once

namespace orin {
class Host;
}

void addCheckoutCommands(orin::Host& host);
