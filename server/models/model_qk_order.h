// The one order being paid. A paid service fills it and hands it to the
// checkout; requestOrder registers it with the payment server
// ("RequestOrder") and keeps the order number and amounts of the answer.
// The card-reader adapters read it from their own threads, so every field
// is read and written under the order's lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/foundation/value_fwd.h"
#include "server/py_conn_request_target.h"

namespace ui {
class ViewController;
}

class ModelQKOrder : public PyConnRequestTarget, public std::enable_shared_from_this<ModelQKOrder> {
 public:
  // Success, and the text to show.
  using OrderCallback = std::function<void(bool success, const std::string& message)>;

  ModelQKOrder();
  ~ModelQKOrder() override;
  ModelQKOrder(const ModelQKOrder&) = delete;
  ModelQKOrder& operator=(const ModelQKOrder&) = delete;

  static std::shared_ptr<ModelQKOrder> shareModelOrder();

  // Registers the current order. Nothing happens when the trade switch of
  // "RequestOrder" for the order's product and merchant is off (the user
  // is told why). Otherwise the callback runs once, on the main thread,
  // with the outcome of the answer: (true, "订单请求成功！"), (false,
  // "请求失败，请重试！") for an unreadable answer, or (false, the server's
  // text) for a refusal. It is not called when the transfer fails.
  static void requestOrder(OrderCallback callback);
  // The respCode of the answer to the registration sent last ("0000", or
  // the server's refusal, such as "0001" and "0002" for a session it no
  // longer knows); empty until it has come, and when it could not be read.
  // It tells the callback of a refusal why.
  std::string orderRespCode() const;
  // Empties the order after a finished checkout; the pay types stay.
  static void clearOrder();
  void clearOrderElements();

  // The "RequestOrder" answer, on the main thread.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // ---- Fields ----
  bool needHandsign() const;
  void setNeedHandsign(bool v);
  // True after clearOrder until an order number is set again.
  bool hasClear() const;
  // 1 payment, 2 card balance enquiry, 0 cleared.
  std::uint64_t orderType() const;
  void setOrderType(std::uint64_t v);
  // Amounts in fen.
  std::int64_t realAmount() const;
  void setRealAmount(std::int64_t v);
  std::int64_t orderAmount() const;
  void setOrderAmount(std::int64_t v);
  std::string feeCode() const;
  void setFeeCode(const std::string& v);
  std::string merchantName() const;
  void setMerchantName(const std::string& v);
  std::string merchantId() const;
  void setMerchantId(const std::string& v);
  std::string productId() const;
  void setProductId(const std::string& v);
  std::string mobileNo() const;
  void setMobileNo(const std::string& v);
  std::string orderId() const;
  // Also marks the order as not cleared.
  void setOrderId(const std::string& v);
  std::string transLogo() const;
  void setTransLogo(const std::string& v);
  std::string orderDesc() const;
  void setOrderDesc(const std::string& v);
  std::string orderRemark() const;
  void setOrderRemark(const std::string& v);
  std::string cardid() const;
  void setCardid(const std::string& v);
  std::string cardnum() const;
  void setCardnum(const std::string& v);
  std::string c2corderid() const;
  void setC2corderid(const std::string& v);
  std::string cardPayType() const;
  void setCardPayType(const std::string& v);
  OrderCallback orderRequest() const;
  void setOrderRequest(OrderCallback v);
  // Pay-type code -> display text, e.g. {"0000000": "刷卡支付"}.
  platform::Value payTypeDics() const;
  void setPayTypeDics(const platform::Value& v);
  // The screen that started the payment; the order keeps it alive. A
  // screen set here hands the order over: the order takes a new hand-off
  // number (setting none, or clearing the order, leaves it none).
  std::shared_ptr<ui::ViewController> viewController() const;
  void setViewController(std::shared_ptr<ui::ViewController> v);
  // The number of the latest hand-off by a screen: one this order never
  // gave before, so that a payment sent for it (which copies it) tells a
  // screen which of its hand-offs it paid, even when the screen handed
  // over the same order description again meanwhile. 0: none since the
  // order was cleared.
  std::uint64_t handOffNumber() const;
  std::string blesstype() const;
  void setBlesstype(const std::string& v);
  std::string sendWord() const;
  void setSendWord(const std::string& v);

 private:
  struct Fields;
  // Takes the stored callback out, so that it runs once.
  OrderCallback takeOrderRequest();

  mutable std::mutex mutex_;
  std::unique_ptr<Fields> f_;
  std::uint64_t lastHandOff_ = 0;  // under the lock
};
