// The credit-card repayment "信用卡还款": a given credit card is repaid with
// an amount taken from a bank card at the checkout (card payment only).
// On opening the server says whether the card can be repaid in real time
// ("QueryCreditInfo"); the user picks real-time or normal repayment.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "server/models/model_bank_card.h"

class MoneyTextField;
namespace ui {
class Button;
class Control;
class ImageView;
class ScrollView;
}  // namespace ui

class CreditcardPaymentViewController : public OrinViewController, public ui::AlertViewDelegate {
 public:
  static constexpr const char* kMerchantId = "0002000001";
  static constexpr const char* kMerchantName = "信用卡还款";
  static constexpr const char* kRealtimeProduct = "0000000000";
  static constexpr const char* kNormalProduct = "0000000001";
  static constexpr const char* kRealtimeQuestion = "本卡暂不支持实时还款，是否继续？";
  static constexpr int kRealtimeQuestionTag = 2000;
  // The server splits the order remark into its fields at ",": a holder
  // name holding one would shift the repayment day.
  static constexpr const char* kCommaInHolder = "持卡人姓名中不能含有逗号“,”，请修改后再试";
  // A refusal of the card closes the screen this long after its message.
  static constexpr double kRefusalSeconds = 2.0;

  CreditcardPaymentViewController();

  // The card to repay, set before the screen is shown.
  ModelBankCard card;
  // The server said the card can be repaid in real time.
  bool realtime = false;

  std::shared_ptr<ui::TextField> cardNameTxt;
  std::shared_ptr<ui::TextField> cardNumberTxt;
  std::shared_ptr<MoneyTextField> moneyTxt;
  std::shared_ptr<ui::Button> realtimePayment;
  std::shared_ptr<ui::Button> notRealtimePayment;
  // The radio pictures of the normal and of the real-time option.
  std::shared_ptr<ui::ImageView> checkIcon;
  std::shared_ptr<ui::ImageView> checkIcon2;
  std::shared_ptr<ui::Button> paymentBtn;
  std::shared_ptr<ui::ScrollView> scrollView;
  std::shared_ptr<ui::View> sectionView1;

  void setTheCreditCard(const ModelBankCard& creditCard) { card = creditCard; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Asks whether the card can be repaid in real time.
  void requestCheckCard();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleQueryCreditInfo(const platform::Value& answer);

  // Selects the option whose button sent it.
  void paymentTypeClick(ui::Control& sender);
  // The checks, then (after the real-time question when it is asked) the
  // order to the checkout.
  using OrinViewController::nextStep;
  void nextStep(ui::Control& sender);
  // "确定" (index 0) of the real-time question hands off; "取消" nothing.
  void alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) override;

  // Editing of the three fields ends.
  void disableIpnut();
  // The order remark: the holder's name, four commas and the card's
  // repayment day; nothing when the name or the day holds a comma.
  std::optional<std::string> repaymentRemark() const;
  // The order to the checkout.
  void pushToOrder();
  // Leaves the screen, animated.
  void popUpView();

 private:
  void selectOption(bool realtimeOption);
};
