// What a paid order of a service did, kept for tests to read: the mobile
// number topped up, the credit card repaid, the payee card a transfer went
// to, the train or flight order paid for (which becomes "已支付"), and those
// of the services of paid_service_catalog.h.
#include "tools/payserver/actions/bills_and_fines_records.h"
#include "tools/payserver/actions/flight_records.h"
#include "tools/payserver/actions/paid_service_catalog.h"
#include "tools/payserver/actions/service_records.h"

namespace payserver {

void recordPaidEffect(const ActionContext& c, const Order& paid) {
  markBillsAndFinesPaid(c, paid);
  auto order = c.model.order(paid.orderId).value_or(paid);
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
  } else if (merchant == "0004000004") {
    effect["kind"] = "trainTicket";
    effect["ORDERID"] = order.orderDesc;
    auto booked = c.model.serviceRecords(records::kTrainOrder, order.mobileNo, order.orderDesc);
    if (!booked.empty()) {
      platform::Value train = booked.front().value;
      train["STATE"] = "已支付";
      c.model.updateServiceRecord(records::kTrainOrder, booked.front().id, train);
    }
  } else if (merchant == flights::kMerchantId) {
    effect["kind"] = "flightTicket";
    effect["ORDERID"] = order.orderDesc;
    markFlightOrderPaid(c, order);
  } else if (!recordPaidServiceEffect(c, order, effect)) {
    return;
  }
  c.model.addServiceRecord(records::kPaidEffect, order.mobileNo, order.orderId, effect);
}

}  // namespace payserver
