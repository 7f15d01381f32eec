/*
 * Reads a card and asks the server for its balance, starting by itself shortly after loading and
 * again on the button. Each read gets a number that travels with it through the reader's
 * callbacks, the enquiry and the answer, so that late results of an earlier read can be told
 * apart. The number moves from waitingRead_ to cardDataRead_ to enquiryRead_, with 0 meaning none.
 * When the balance answer arrives, the reader is told the outcome if that read is still the
 * latest, and the balance or an alert is shown.
 */
#include "checkout/bank_balance_view_controller.h"

#include <utility>

#include "app/screens/msg_help.h"
#include "checkout/card_reads.h"
#include "checkout/order_entry_widgets.h"
#include "checkout/swipe_view_controller.h"
#include "platform/foundation/format.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/controls.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "readers/facade/qk_pos_manager.h"
#include "server/models/model_qk_order.h"
#include "server/models/model_trade_control.h"
#include "server/py_conn.h"

namespace {

// A null screen also gives false, so callers may pass the top of a missing navigation stack.
bool isBalanceSwipePrompt(const std::shared_ptr<ui::ViewController>& screen) {
  return std::dynamic_pointer_cast<SwipeViewController>(screen) != nullptr;
}

}  // namespace

BankBalanceViewController::BankBalanceViewController() : OrinViewController("BankBalanceViewController") {
  declareOutlet("mainView", mainView);
  declareOutlet("balanceView", balanceView);
  declareOutlet("balanceLbl", balanceLbl);
  declareOutlet("nextBtn", nextBtn);
  declareAction("nextBtnClick:", &BankBalanceViewController::nextBtnClick);
}

void BankBalanceViewController::viewDidLoad() {
  setTitle("余额查询");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  balanceView->setHidden(true);
  balanceLbl->setText("");
  styleNextButton(*nextBtn);
  // The user may leave before the delay ends; the weak reference then makes the delayed call do
  // nothing.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  platform::RunLoop::main()->performAfter(
      kAutomaticReadDelay,
      [weak] {
        if (auto self = std::static_pointer_cast<BankBalanceViewController>(weak.lock()))
          self->startCardRead();
      },
      this);
}

void BankBalanceViewController::nextBtnClick(ui::Control&) { startCardRead(); }

void BankBalanceViewController::startCardRead() {
  balanceView->setHidden(true);
  balanceLbl->setText("");
  // Created now but pushed when the reader reports state 1; the state callback holds it until
  // then.
  auto prompt = ui::createScreen("SwipeViewController");

  auto order = ModelQKOrder::shareModelOrder();
  order->setOrderType(2);
  order->setTransLogo(QKPOSManager::getTransLogo());
  // A balance enquiry has no real order, so the shared order gets sixteen zeros as its number and
  // a zero amount.
  order->setOrderId(platform::format("%016d", 0));
  order->setRealAmount(0);

  MsgHelp::defaultMsgHelp()->startHUDmessage();
  const unsigned read = takeCardReadNumber();
  // A new read replaces the awaited number, so callbacks of the previous one are ignored from here
  // on. If read 7 follows read 6, a result carrying 6 fails the comparison in cardReadResult.
  waitingRead_ = read;
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto main = platform::RunLoop::main();
  QKPOSManager::sharedQKPOSManager()->getCardData(
      [weak, prompt, main, read](const std::string& message, int state) {
        // Hops to the main loop, since the reader may call from another thread and the handlers
        // touch views.
        main->perform([weak, prompt, read, message, state] {
          if (auto self = std::static_pointer_cast<BankBalanceViewController>(weak.lock()))
            self->cardReadState(read, prompt, message, state);
        });
      },
      [weak, main, read](const std::string& dataOrMessage, const std::optional<std::string>& pin,
                         bool succeeded) {
        main->perform([weak, read, dataOrMessage, pin, succeeded] {
          if (auto self = std::static_pointer_cast<BankBalanceViewController>(weak.lock()))
            self->cardReadResult(read, dataOrMessage, pin, succeeded);
        });
      });
}

void BankBalanceViewController::cardReadState(unsigned read,
                                              const std::shared_ptr<ui::ViewController>& prompt,
                                              const std::string& message, int state) {
  if (read != waitingRead_) return;
  auto nav = navigationController();
  auto top = nav ? nav->topViewController() : nullptr;
  if (state == 1) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
    // A repeated state 1 finds the prompt on top already and does not push it twice.
    if (nav && prompt && !isBalanceSwipePrompt(top)) nav->pushViewController(prompt, true);
  } else if (state == 2) {
    // State 2 ends the read: with the number cleared, a result still on its way no longer matches.
    waitingRead_ = 0;
    if (nav && isBalanceSwipePrompt(top)) nav->popToViewController(shared_from_this(), false);
    MsgHelp::alertTitle("提示", message);
  } else if (state == 3) {
    MsgHelp::defaultMsgHelp()->stopHUDmessage();
  }
}

void BankBalanceViewController::cardReadResult(unsigned read, const std::string& dataOrMessage,
                                               const std::optional<std::string>& pin, bool succeeded) {
  if (read != waitingRead_) return;
  // Cleared before the result is handled, so a second result for the same read is dropped.
  waitingRead_ = 0;
  if (auto nav = navigationController()) nav->popToViewController(shared_from_this(), true);
  if (!succeeded) {
    MsgHelp::alertTitle("提示", dataOrMessage);
    return;
  }
  cardDataRead_ = read;
  readFinished(dataOrMessage, pin.value_or(""));
}

void BankBalanceViewController::readFinished(const std::string& cardData, const std::string& password) {
  if (ModelTradeControl::skipByRequest("BankCardBalance.Req_1111111111_1111111111")) return;
  auto order = ModelQKOrder::shareModelOrder();
  // Takes the number over and leaves 0 behind, so one read is tied to one enquiry.
  enquiryRead_ = std::exchange(cardDataRead_, 0);
  enquiry_ = PyConn::AsyncRequest(
      std::static_pointer_cast<BankBalanceViewController>(shared_from_this()), PyConn::baseUrl(),
      {{"application", "BankCardBalance"},
       {"mobileNo", signedInMobileNo()},
       {"cardInfo", cardData},
       {"cardPassword", password},
       {"transLogNo", order->transLogo()},
       {"orderId", order->orderId()},
       {"obj_loading", "发送请求中,请稍候..."},
       {"encodetype", "bankpassword"}});
}

void BankBalanceViewController::requestFinished(const std::shared_ptr<net::Request>& request) {
  // The answer to an enquiry sent before the last one knows no read.
  unsigned read = 0;
  if (request && request == enquiry_) {
    read = enquiryRead_;
    enquiry_.reset();
  }
  auto answer = parseRequest(request);
  if (!answer) {
    MsgHelp::alertTitle("提示", "网络错误，请稍后重试");
    return;
  }
  // An answer for another application shows its description and tells the reader nothing.
  if (platform::stringOf(*answer, "application") != "BankCardBalance") {
    std::make_shared<ui::AlertView>(platform::stringOf(*answer, "respDesc"), "",
                                    std::weak_ptr<ui::AlertViewDelegate>(), "知道了")
        ->show();
    return;
  }
  handleBankCardBalance(*answer, read);
}

void BankBalanceViewController::handleBankCardBalance(const platform::Value& answer,
                                                      unsigned read) {
  // The reader hears of the outcome just for the latest read; the user sees the balance or the
  // failure either way.
  const bool toReader = isLatestCardRead(read);
  auto reader = QKPOSManager::sharedQKPOSManager();
  if (platform::stringOf(answer, "respCode") != "0000") {
    if (toReader) reader->posPaySucceed(false);
    MsgHelp::alertTitle("失败", platform::stringOf(answer, "respDesc"));
    return;
  }
  if (toReader) reader->posPaySucceed(true);
  balanceView->setHidden(false);
  // The answer gives the balance in fen: 12345 is shown as ￥123.45.
  const double fen = static_cast<double>(platform::int64Of(answer, "balance"));
  balanceLbl->setText(platform::format("￥%.2f", fen / 100));
}
