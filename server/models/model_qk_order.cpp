/*
 * Keeps one shared order behind a single mutex and carries it through registration with the
 * payment server. Setters fill the order, requestOrder copies its fields into a request, and
 * requestFinished writes the order number and amounts of the answer back before it runs the
 * callback. The mutex is not recursive, so code holding it touches f_ directly instead of calling
 * accessors. Callbacks run and screens are released with the lock free, because either may call
 * back into the order.
 */
#include "server/models/model_qk_order.h"

#include <utility>

#include "platform/foundation/singleton.h"
#include "platform/foundation/value.h"
#include "platform/ui/view_controller.h"
#include "server/models/model_trade_control.h"
#include "server/models/model_user_info.h"
#include "server/py_conn.h"
#include "server/shell_services.h"

using platform::Value;

// Held through a pointer so that the header needs only forward declarations of Value and
// ViewController.
struct ModelQKOrder::Fields {
  bool needHandsign = false;
  // A fresh order reads as not cleared although it has no order number yet; only
  // clearOrderElements sets this.
  bool hasClear = false;
  std::uint64_t orderType = 0;
  std::int64_t realAmount = 0;
  std::int64_t orderAmount = 0;
  std::string feeCode;
  std::string merchantName;
  std::string merchantId;
  std::string productId;
  std::string mobileNo;
  std::string orderId;
  std::string transLogo;
  std::string orderDesc;
  std::string orderRemark;
  std::string cardid;
  std::string cardnum;
  std::string c2corderid;
  std::string cardPayType;
  OrderCallback orderRequest;
  std::string orderRespCode;
  Value payTypeDics = Value::object();
  std::shared_ptr<ui::ViewController> viewController;
  std::uint64_t handOffNumber = 0;
  std::string blesstype;
  std::string sendWord;
};

// Reads and writes of one field under the order's lock.
#define ORDER_FIELD(Type, name, setter) \
  Type ModelQKOrder::name() const {     \
    std::lock_guard lock(mutex_);       \
    return f_->name;                    \
  }                                     \
  void ModelQKOrder::setter(Type v) {   \
    std::lock_guard lock(mutex_);       \
    f_->name = std::move(v);            \
  }
// Each accessor locks for one field only, so two calls in a row may see values from before and
// after a change by another thread.
#define ORDER_TEXT_FIELD(name, setter)              \
  std::string ModelQKOrder::name() const {          \
    std::lock_guard lock(mutex_);                   \
    return f_->name;                                \
  }                                                 \
  void ModelQKOrder::setter(const std::string& v) { \
    std::lock_guard lock(mutex_);                   \
    f_->name = v;                                   \
  }

ModelQKOrder::ModelQKOrder() : f_(std::make_unique<Fields>()) {}
// Defined here because unique_ptr can delete Fields only where the struct is complete.
ModelQKOrder::~ModelQKOrder() = default;

std::shared_ptr<ModelQKOrder> ModelQKOrder::shareModelOrder() {
  static platform::Singleton<ModelQKOrder> s;
  return s.get([] { return std::make_shared<ModelQKOrder>(); });
}

void ModelQKOrder::requestOrder(OrderCallback callback) {
  auto order = shareModelOrder();
  // The two getters lock for themselves, so this check must come before the lock below. When it
  // skips, the callback is dropped, and a callback stored earlier and the last orderRespCode stay
  // as they were.
  if (ModelTradeControl::skipByRequest(
          ModelTradeControl::keyFor("RequestOrder", order->productId(), order->merchantId())))
    return;
  // The number sent is the signed-in user's, not the order's own mobileNo field.
  std::string mobileNo = ModelUserInfo::valueOfUserInfoDicForKey("mobileNo").value_or("");
  Value params = Value::object();
  {
    std::lock_guard lock(order->mutex_);
    order->f_->orderRequest = std::move(callback);
    // Emptied before sending, so that the code of an earlier answer is not taken for this one's.
    order->f_->orderRespCode.clear();
    // Every field is sent; an absent value goes as the empty text.
    params["application"] = "RequestOrder";
    params["merchantId"] = order->f_->merchantId;
    params["mobileNo"] = mobileNo;
    params["productId"] = order->f_->productId;
    // Whole fen as decimal text: an orderAmount of 1250 goes as "1250".
    params["orderAmt"] = std::to_string(order->f_->orderAmount);
    params["orderDesc"] = order->f_->orderDesc;
    params["orderRemark"] = order->f_->orderRemark;
    params["payTool"] = "01";
    params["obj_loading"] = "正在操作,请稍候...";
  }
  if (auto start = shellServices().startHUDmessage) start("加载中，请稍后...");
  PyConn::AsyncRequest(order, PyConn::baseUrl(), params);
}

void ModelQKOrder::clearOrder() { shareModelOrder()->clearOrderElements(); }

// orderRespCode and lastHandOff_ also survive. Because the counter is kept, numbers do not repeat:
// after hand-offs 1 and 2, a clear gives 0 and the next screen gets 3.
void ModelQKOrder::clearOrderElements() {
  // Declared outside the locked block so that it is destroyed after the lock is released.
  std::shared_ptr<ui::ViewController> released;
  {
    std::lock_guard lock(mutex_);
    for (std::string Fields::*m :
         {&Fields::merchantName, &Fields::merchantId, &Fields::productId, &Fields::mobileNo,
          &Fields::orderId, &Fields::transLogo, &Fields::orderDesc, &Fields::orderRemark,
          &Fields::c2corderid, &Fields::cardPayType, &Fields::cardid, &Fields::cardnum,
          &Fields::blesstype, &Fields::sendWord, &Fields::feeCode}) {
      (f_.get()->*m).clear();
    }
    released = std::move(f_->viewController);
    f_->viewController = nullptr;
    f_->handOffNumber = 0;
    f_->orderType = 0;
    f_->realAmount = 0;
    f_->orderAmount = 0;
    f_->needHandsign = false;
    f_->hasClear = true;
    // The pay types and the stored callback stay.
  }
  // The screen goes (if this was its last owner) outside the lock.
}

// Returns the callback by value, so the caller runs it without the lock and it may read the order
// or register again.
ModelQKOrder::OrderCallback ModelQKOrder::takeOrderRequest() {
  std::lock_guard lock(mutex_);
  OrderCallback callback = std::move(f_->orderRequest);
  // A moved-from std::function has an unspecified value; only this assignment makes a second take
  // come back empty.
  f_->orderRequest = nullptr;
  return callback;
}

void ModelQKOrder::requestFinished(const std::shared_ptr<net::Request>& request) {
  // Comes before every return below, so the progress display ends whatever the answer holds.
  if (auto stop = shellServices().stopHUDmessage) stop();
  auto answer = PyConn::parseRequest(request);
  if (!answer) {
    if (auto callback = takeOrderRequest()) callback(false, "请求失败，请重试！");
    return;
  }
  // An answer to another application leaves the order and the waiting callback untouched.
  if (platform::stringOf(*answer, "application") != "RequestOrder") return;
  {
    std::lock_guard lock(mutex_);
    // Stored before either outcome is reported, so the callback can already read it.
    f_->orderRespCode = platform::stringOf(*answer, "respCode");
  }
  if (platform::stringOf(*answer, "respCode") != "0000") {
    if (auto callback = takeOrderRequest())
      callback(false, platform::stringOf(*answer, "respDesc"));
    return;
  }
  {
    std::lock_guard lock(mutex_);
    f_->orderId = platform::stringOf(*answer, "orderId");
    // Set directly, since setOrderId would lock the mutex a second time.
    f_->hasClear = false;
    // The server's amount replaces the one that was sent.
    f_->orderAmount = platform::int64Of(*answer, "orderAmt");
    f_->realAmount = platform::int64Of(*answer, "realAmt");
  }
  if (auto callback = takeOrderRequest()) callback(true, "订单请求成功！");
}

// The orderRequest getter hands out a copy and leaves the stored callback waiting, unlike
// takeOrderRequest. Accessors that do more than read or write one field, such as setOrderId, are
// written out below.
ORDER_FIELD(bool, needHandsign, setNeedHandsign)
ORDER_FIELD(std::uint64_t, orderType, setOrderType)
ORDER_FIELD(std::int64_t, realAmount, setRealAmount)
ORDER_FIELD(std::int64_t, orderAmount, setOrderAmount)
ORDER_FIELD(ModelQKOrder::OrderCallback, orderRequest, setOrderRequest)
ORDER_TEXT_FIELD(feeCode, setFeeCode)
ORDER_TEXT_FIELD(merchantName, setMerchantName)
ORDER_TEXT_FIELD(merchantId, setMerchantId)
ORDER_TEXT_FIELD(productId, setProductId)
ORDER_TEXT_FIELD(mobileNo, setMobileNo)
ORDER_TEXT_FIELD(transLogo, setTransLogo)
ORDER_TEXT_FIELD(orderDesc, setOrderDesc)
ORDER_TEXT_FIELD(orderRemark, setOrderRemark)
ORDER_TEXT_FIELD(cardid, setCardid)
ORDER_TEXT_FIELD(cardnum, setCardnum)
ORDER_TEXT_FIELD(c2corderid, setC2corderid)
ORDER_TEXT_FIELD(cardPayType, setCardPayType)
ORDER_TEXT_FIELD(blesstype, setBlesstype)
ORDER_TEXT_FIELD(sendWord, setSendWord)

std::shared_ptr<ui::ViewController> ModelQKOrder::viewController() const {
  std::lock_guard lock(mutex_);
  // The returned pointer shares ownership, so the caller's screen stays alive even if the order is
  // cleared meanwhile.
  return f_->viewController;
}

void ModelQKOrder::setViewController(std::shared_ptr<ui::ViewController> v) {
  std::shared_ptr<ui::ViewController> released;
  {
    std::lock_guard lock(mutex_);
    // Must precede the move of v, which would leave it null. Setting the same screen again still
    // counts: 3 becomes 4.
    f_->handOffNumber = v ? ++lastHandOff_ : 0;
    // Takes the old screen out instead of overwriting it, which could destroy it under the lock.
    released = std::exchange(f_->viewController, std::move(v));
  }
  // The screen it held goes (if this was its last owner) outside the lock.
}

std::uint64_t ModelQKOrder::handOffNumber() const {
  std::lock_guard lock(mutex_);
  return f_->handOffNumber;
}

std::string ModelQKOrder::orderRespCode() const {
  std::lock_guard lock(mutex_);
  return f_->orderRespCode;
}

bool ModelQKOrder::hasClear() const {
  std::lock_guard lock(mutex_);
  return f_->hasClear;
}

std::string ModelQKOrder::orderId() const {
  std::lock_guard lock(mutex_);
  return f_->orderId;
}

void ModelQKOrder::setOrderId(const std::string& v) {
  std::lock_guard lock(mutex_);
  f_->orderId = v;
  f_->hasClear = false;
}

Value ModelQKOrder::payTypeDics() const {
  std::lock_guard lock(mutex_);
  return f_->payTypeDics;
}

void ModelQKOrder::setPayTypeDics(const Value& v) {
  std::lock_guard lock(mutex_);
  f_->payTypeDics = v;
}
