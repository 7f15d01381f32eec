// Every payment of an order is settled here, whatever pays it (a card, the
// balance, a card-not-present page, Alipay): before money moves, what the
// payment names besides the order registered for it must be the payer's,
// waiting for payment, of the payment's merchant and of its amount, and a
// gift pack's recipient must be able to open it; after it, what the paid
// order did is kept for tests to read: the mobile number topped up, the
// credit card repaid, the payee card a transfer went to, the train or
// flight order paid for (which becomes "已支付"), the fine or bill paid, the
// goods order, the gift pack, and those of the services of
// paid_service_catalog.h.
#include <optional>
#include <string_view>
#include <vector>

#include "tools/payserver/actions/bills_and_fines_records.h"
#include "tools/payserver/actions/flight_records.h"
#include "tools/payserver/actions/gift_packs.h"
#include "tools/payserver/actions/hotel_records.h"
#include "tools/payserver/actions/paid_service_catalog.h"
#include "tools/payserver/actions/service_records.h"
#include "tools/payserver/actions/shop_records.h"

namespace payserver {

namespace {

// What a payment finds of an order it names: its amount in fen (nothing
// when unreadable) and whether it waits for payment.
struct NamedOrder {
  std::optional<std::int64_t> amount;
  bool waiting = false;
};

NamedOrder trainBooking(const Model&, const platform::Value& booking) {
  return {yuanToFen(platform::stringOf(booking, "AMOUNT")),
          platform::stringOf(booking, "STATE") == records::kTrainUnpaid};
}

NamedOrder flightBooking(const Model&, const platform::Value& booking) {
  return {yuanToFen(platform::stringOf(booking, "AMOUNT")),
          platform::stringOf(booking, "STATE") == flights::kUnpaid};
}

// A fine order waits while neither it nor another order of its violation
// has been paid.
NamedOrder fineOrder(const Model& model, const platform::Value& fine) {
  return {platform::int64Of(fine, "amount"),
          platform::stringOf(fine, "paid") != "1" &&
              !trafficFinePaid(model, platform::stringOf(fine, "secondaryUniqueCode"))};
}

// The orders the server numbers at booking and a pay order names by its
// description: the merchant whose payments pay them (none for hotel rooms,
// which are booked without payment and paid at the hotel).
struct BookingKind {
  const char* kind;
  std::string_view merchant;
  NamedOrder (*read)(const Model&, const platform::Value&);
};
constexpr BookingKind kBookingKinds[] = {
    {records::kTrainOrder, records::kTrainMerchantId, &trainBooking},
    {flights::kOrder, flights::kMerchantId, &flightBooking},
    {fines::kFineOrder, fines::kMerchantId, &fineOrder},
    {hotels::kBooking, {}, nullptr},
};

PayRefusal refusalOf(const NamedOrder& named, std::int64_t amount) {
  if (!named.waiting) return PayRefusal::AlreadyPaid;
  if (named.amount != amount) return PayRefusal::AmountMismatch;
  return PayRefusal::None;
}

// The booking the order's description names: a payment of a booking's
// merchant must name the payer's booking of that kind, and a booking may
// be paid by its merchant only.
PayRefusal bookingRefusal(const Model& model, const Order& order) {
  for (const auto& booking : kBookingKinds) {
    const bool paysKind = !booking.merchant.empty() && order.merchantId == booking.merchant;
    // An empty key would find every booking of the payer.
    auto found = order.orderDesc.empty() ? std::vector<ServiceRecord>()
                                         : model.records().serviceRecords(booking.kind, order.mobileNo, order.orderDesc);
    if (found.empty()) {
      if (paysKind) return PayRefusal::UnknownOrder;
      continue;
    }
    if (!paysKind) return PayRefusal::MerchantMismatch;
    return refusalOf(booking.read(model, found.front().value), order.orderAmt);
  }
  return PayRefusal::None;
}

// The bill a payment of the utility-bill merchant names by its code, and
// the voucher one of the voucher merchant buys: their amounts are the
// bill's and the product's price.
PayRefusal billOrVoucherRefusal(const Model& model, const Order& order) {
  if (order.merchantId == bills::kMerchantId) {
    auto amount = billAmount(model, order);
    if (!amount) return PayRefusal::UnknownOrder;
    return refusalOf({amount, !billPaid(model, order.orderDesc)}, order.orderAmt);
  }
  if (order.merchantId == kVoucherMerchant) {
    auto price = voucherPrice(model, order);
    if (!price) return PayRefusal::UnknownOrder;
    return refusalOf({price, true}, order.orderAmt);
  }
  return PayRefusal::None;
}

// The goods order the request names by `c2corderid`: the payer's, paid by
// a goods payment of its amount.
PayRefusal goodsRefusal(const ActionContext& c, const Order& order) {
  const std::string named = c.field("c2corderid");
  if (named.empty()) return PayRefusal::None;
  auto goods = goodsOrderNamed(c.model, named);
  if (!goods || platform::stringOf(goods->value, "buyersno") != order.mobileNo) return PayRefusal::UnknownOrder;
  if (order.merchantId != shop::kGoodsMerchantId) return PayRefusal::MerchantMismatch;
  const std::string status = platform::stringOf(goods->value, "orderstatus");
  if (status == shop::kCancelled) return PayRefusal::Cancelled;
  return refusalOf({readFen(platform::stringOf(goods->value, "commoditypriceamount")), status == shop::kWaiting},
                   order.orderAmt);
}

PayRefusal namedOrderRefusal(const ActionContext& c, const Order& order) {
  if (PayRefusal refusal = giftRecipientRefusal(c.model, order); refusal != PayRefusal::None) return refusal;
  if (PayRefusal refusal = bookingRefusal(c.model, order); refusal != PayRefusal::None) return refusal;
  if (PayRefusal refusal = billOrVoucherRefusal(c.model, order); refusal != PayRefusal::None) return refusal;
  return goodsRefusal(c, order);
}

void recordPaidEffect(const ActionContext& c, const Order& paid) {
  markBillsAndFinesPaid(c, paid);
  auto order = c.model.orders().order(paid.orderId).value_or(paid);
  platform::Value effect = {{"orderId", order.orderId},     {"merchantId", order.merchantId},
                            {"productId", order.productId}, {"amount", order.realAmt},
                            {"payTool", order.payTool}};
  const std::string& merchant = order.merchantId;
  if (merchant == "0001000001") {
    effect["kind"] = "topUp";
    effect["mobileNo"] = order.orderDesc;
  } else if (merchant == "0002000001") {
    effect["kind"] = "repayment";
    effect["cardNo"] = order.orderDesc;
    effect["remark"] = order.orderRemark;
  } else if (merchant == "0002000003" || merchant == "0002000005") {
    effect["kind"] = "transfer";
    effect["payeeCardNo"] = order.orderDesc;
    effect["payee"] = order.orderRemark;
  } else if (merchant == records::kTrainMerchantId) {
    effect["kind"] = "trainTicket";
    effect["ORDERID"] = order.orderDesc;
    auto booked = c.model.records().serviceRecords(records::kTrainOrder, order.mobileNo, order.orderDesc);
    if (!booked.empty()) {
      platform::Value train = booked.front().value;
      train["STATE"] = records::kTrainPaid;
      c.model.records().updateServiceRecord(records::kTrainOrder, booked.front().id, train);
    }
  } else if (merchant == flights::kMerchantId) {
    effect["kind"] = "flightTicket";
    effect["ORDERID"] = order.orderDesc;
    markFlightOrderPaid(c, order);
  } else if (!recordPaidServiceEffect(c, order, effect)) {
    return;
  }
  c.model.records().addServiceRecord(records::kPaidEffect, order.mobileNo, order.orderId, effect);
}

}  // namespace

PayRefusal settlePayment(const ActionContext& c, const Order& order, std::int64_t orderAmt, bool fromBalance,
                         const std::string& payTool) {
  if (PayRefusal refusal = namedOrderRefusal(c, order); refusal != PayRefusal::None) return refusal;
  PayRefusal refusal =
      c.model.orders().payOrder(c.user->mobileNo, order.orderId, orderAmt, fromBalance, payTool, c.field("transLogNo"));
  if (refusal != PayRefusal::None) return refusal;
  recordPaidEffect(c, order);
  markGoodsOrderPaid(c);
  recordGiftPack(c, order);
  return PayRefusal::None;
}

}  // namespace payserver
