// The checkout: the one screen on which every order is paid. It shows the
// current order, the user's account and balance and the pay types the
// order offers, lets the user pick one and, on "下一步", runs its flow:
// card payment with a reader (card data and PIN, signature, "TivoxCardPay"),
// account-balance payment ("TivoxAcctPay"), the Alipay entry, or a
// card-not-present payment on the bank's web page ("NoCardPay",
// "NoCardNC0002") or on the phone's form ("HXNoCardPay"). Every payment but
// the form's ends in one result: the application delegate, an alert, the
// screen that started the payment and, for a card payment accepted or
// refused, the reader hear of it (an accepted one is printed); the form's
// answer is shown and the user returns to the root screen.
//
// Money safety: the checkout acts only on the card read it waits for (a
// read that was cancelled or failed never pays); one tap starts one flow,
// one pay request at a time is under way, and a paid order is not paid
// again; a pay request carries the order it pays, and its answer reports
// to that order only, however late it comes and whatever order the user
// started meanwhile. Every pay request is a payment in doubt
// (PaymentsInDoubt) until an answer about it arrives: a lost answer, or a
// sign-in answer, reports nothing; "下一步" sends it again as it was (the
// same transaction log number) under the payer's session, so that the
// server answers it with its outcome; leaving the checkout asks for the
// outcome, which then reaches the order's page, its starting screen and
// the user. A payment of the same service waits for an earlier one in
// doubt. The checkout's PaymentInProgress holds all of this.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "app/screens/payment_in_progress.h"
#include "app/web/order_pay_receiver.h"
#include "app/widgets/custom_picker_view.h"
#include "checkout/signature_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"
#include "server/models/payments_in_doubt.h"

class PickerShadowView;
class WebAppPlugin;
namespace ui {
class Image;
class ProgressHUD;
}  // namespace ui

// A screen the checkout opens by class name after a paid order and hands
// the order's details to (the shopping-card list of a paid shopping-card
// order).
class OrderProductReceiver {
 public:
  virtual ~OrderProductReceiver() = default;
  virtual void setProduct(const platform::Value& product) = 0;
};

// The order a payment pays, copied when the payment is sent: its outcome
// goes to this order's starting screen, waiting plug-in and reader only.
struct PaidOrder {
  std::string merchantId;
  std::string orderId;
  std::int64_t amount = 0;  // fen
  std::string orderDesc;
  // Either may be gone by the time the outcome is known.
  std::weak_ptr<ui::ViewController> starter;
  std::weak_ptr<WebAppPlugin> plugin;
  // The starting screen's hand-off of the order (ModelQKOrder::handOffNumber).
  std::uint64_t handOffNumber = 0;
  // The card read whose online result the reader waits for (0: none, and
  // none for a payment whose kind does not show the reader's result).
  unsigned cardRead = 0;

  // The outcome for the order's starting screen.
  OrderOutcome outcome(bool succeeded) const {
    return {.orderId = orderId, .amount = amount, .orderDesc = orderDesc, .page = starter,
            .handOffNumber = handOffNumber, .succeeded = succeeded};
  }
};

class RequestOrderViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate,
                                   public CustomPickerViewDelegate,
                                   public signatureViewDelegate,
                                   public ui::AlertViewDelegate {
 public:
  // Pay-type codes.
  static constexpr const char* kCardPay = "0000000";
  static constexpr const char* kAccountPay = "0000001";
  static constexpr const char* kAlipay = "0000003";
  static constexpr const char* kNoAction = "0000004";
  static constexpr const char* kNoCardWebPay = "0000005";
  static constexpr const char* kNoCardFormPay = "0000006";
  // The merchant whose footer carries the reader-fee note.
  static constexpr const char* kReaderFeeMerchant = "0011000001";
  // The merchant of shopping cards: a paid order opens the card list.
  static constexpr const char* kShoppingCardMerchant = "0012000001";

  RequestOrderViewController();

  // The six rows, each {"title": label, "content": value}.
  platform::Value listArray = platform::Value::array();
  std::shared_ptr<PickerShadowView> pickerShadowView;
  // The chosen pay-type code; empty while none is chosen.
  std::string payTypeCode;
  std::shared_ptr<const ui::Image> sigImage;
  // The reader's card-data string and the PIN (or the reader-keypad marker).
  std::string encryTrack;
  std::string password;
  std::shared_ptr<ui::TableView> tableView_;
  // The receipt text of an accepted card payment.
  std::string printInfo;

  // A new row dictionary.
  static platform::Value mutableDictionary(const std::string& title, const std::string& content);

  void viewDidLoad() override;
  void viewWillAppear(bool animated) override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // Back: pops the checkout. "下一步": nextStep.
  void leftAction();
  void rightAction();
  // Dispatches the chosen pay type.
  void nextStep() override;

  // ---- Table ----
  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;
  std::optional<double> tableViewHeightForFooterInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::View> tableViewViewForFooterInSection(ui::TableView&, int section) override;

  // ---- Pay-type picker ----
  void showPickerView();
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;

  // ---- Flows ----
  // Card payment: a fresh transaction log number, then the card data and
  // PIN from the reader with the swipe prompt.
  void showSwipeView();
  // The signature when the order wants one, else straight to the payment.
  void showSignatureView();
  void signatureViewDidGetImage(const std::shared_ptr<const ui::Image>& image) override;
  void uploadSignImage();
  void startPayAction();
  // Account-balance payment: the password and code screen.
  void showAccountPayView();
  // The balance payment with what the user typed.
  void sendAccountPay(const std::string& password, const std::string& code);
  void showAlipayPayView();
  // Card-not-present payment on the bank's web page: "NoCardPay", then
  // "NoCardNC0002", then the page.
  void showNoCardPayView();
  // Card-not-present payment on the form; the form's encrypted card text
  // goes to sendHXNoCardPay.
  void showHXNoCardCode();
  void sendHXNoCardPay(const std::string& cardInfo);

  // ---- Answers ----
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleUserSignatureUpload(const platform::Value& answer);
  // The answers of the payments of `paid`; `seen` runs once the user has
  // seen the outcome (its alert closed, or the card list shown).
  void handleTivoxCardPay(const PaidOrder& paid, const PaymentOutcome& outcome, PaymentInProgress::Seen seen = {});
  void handleTivoxAcctPay(const PaidOrder& paid, const PaymentOutcome& outcome, PaymentInProgress::Seen seen = {});
  void handleNoCardPay(const platform::Value& answer);
  void handleNoCardNC0002(const platform::Value& answer);
  // The form's payment answer: what its outcome says (the bank's words,
  // or what is true where they would mislead), whatever the code, then
  // the root screen; nobody else is told and the order stays.
  void handleHXNoCardNC0002(const PaymentOutcome& outcome, PaymentInProgress::Seen seen = {});
  // The shopping-card hand-off: "track#date#time" to the card list.
  void handleOFKMOrderDetailInfo(const PaidOrder& paid, const std::string& printInfo,
                                 PaymentInProgress::Seen seen = {});
  // The common end of every payment.
  void paySucceed(const PaidOrder& paid, bool succeeded, const std::string& msg, PaymentInProgress::Seen seen = {});
  // Closing the result alert returns to the starting screen and clears
  // the order, while it is still the order paid.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;
  // An answer about a payment of `paid` while the checkout is on top:
  // shown as its kind's result is (pay_kinds.h). (Elsewhere the order's
  // page, starting screen and reader hear the outcome, and the user reads
  // it with the amount.)
  void payAnswered(const PaidOrder& paid, const PaymentInDoubt& payment, const PaymentOutcome& outcome,
                   PaymentInProgress::Seen seen = {});

  // The pay indicator over the checkout while "TivoxCardPay" or
  // "HXNoCardPay" runs.
  const std::shared_ptr<ui::ProgressHUD>& payIndicator() const { return payIndicator_; }
  // A pay request of the checkout's order is under way.
  bool isPaying() const;

 private:
  // The reader's state and result for the card read numbered `read`.
  void cardReadState(unsigned read, const std::shared_ptr<ui::ViewController>& prompt,
                     const std::string& message, int state);
  void cardReadResult(unsigned read, const std::string& dataOrMessage,
                      const std::optional<std::string>& pin, bool succeeded);
  // The current order, copied for a payment of `kind` now (the web page's
  // card-not-present payment is none of the kinds).
  PaidOrder paidOrder(const PayKind& kind);
  // No payment is under way or in doubt for the order or its service, the
  // order is not paid (nor its page's order, by an earlier order of the
  // same number and amount) and it is still the current one.
  bool mayPay() const;
  // Sends a payment of the current order (when mayPay: the callers ask
  // before they build it).
  void sendPay(const std::string& payType, platform::Value params);
  void showPayIndicator();
  void hidePayIndicator();
  // paySucceed with the choice whether a card payment's result goes back
  // to the reader.
  void reportResult(const PaidOrder& paid, bool succeeded, const std::string& msg, bool toReader,
                    PaymentInProgress::Seen seen);
  // The current order is still the one the checkout was opened for.
  bool ownsCurrentOrder() const;
  // The checkout is the screen on top of its navigation stack.
  bool isTopScreen();
  void setRowContent(std::size_t row, const std::string& content);
  std::shared_ptr<RequestOrderViewController> self();

  std::shared_ptr<ui::ProgressHUD> payIndicator_;
  // The number of the order the checkout was opened for.
  std::string orderId_;
  // The card read the checkout waits for (0: none), and the one whose card
  // data it holds.
  unsigned waitingRead_ = 0;
  unsigned cardDataRead_ = 0;
  // The payment of the order; each payment sent keeps the order it pays
  // (PaidOrder) as its context.
  PaymentInProgress payment_;
  // The order of the result alert shown last, which closing it returns to.
  PaidOrder resultPaid_;
};

// Registers the checkout's screens opened by name and the view kinds of
// their interface files.
void registerCheckoutScreens();
