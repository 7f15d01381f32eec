// "余额查询": reads a bank card with the attached reader (the PIN on the
// reader or on the phone) and asks the payment server for its balance
// ("BankCardBalance"), shown in yuan. The read starts by itself shortly
// after the screen opens, and again on each tap of the button. The current
// order is set up as a balance enquiry for the reader and left so.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"

namespace ui {
class Button;
class Control;
class Label;
class ScrollView;
class View;
}  // namespace ui

class BankBalanceViewController : public OrinViewController {
 public:
  // The delay of the read that starts by itself.
  static constexpr double kAutomaticReadDelay = 0.8;
  // The order number of a balance enquiry: sixteen zeros.
  static constexpr const char* kEnquiryOrderId = "0000000000000000";

  BankBalanceViewController();

  std::shared_ptr<ui::ScrollView> mainView;
  std::shared_ptr<ui::View> balanceView;
  std::shared_ptr<ui::Label> balanceLbl;
  std::shared_ptr<ui::Button> nextBtn;

  const std::shared_ptr<ui::ScrollView>& cardView() const { return mainView; }

  void viewDidLoad() override;

  // Starts a card read with the swipe prompt.
  void nextBtnClick(ui::Control& sender);
  void startCardRead();
  // Sends the enquiry for the card read.
  void readFinished(const std::string& cardData, const std::string& password);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // The enquiry's answer: the balance or the refusal. The reader hears the
  // outcome only when the card read it answers (0: not known) is still
  // its latest read, so that it never takes it for another card's.
  void handleBankCardBalance(const platform::Value& answer, unsigned read);

 private:
  // The reader's state and result of the read numbered `read`, on the main
  // thread; an earlier read's reports are dropped.
  void cardReadState(unsigned read, const std::shared_ptr<ui::ViewController>& prompt,
                     const std::string& message, int state);
  void cardReadResult(unsigned read, const std::string& dataOrMessage,
                      const std::optional<std::string>& pin, bool succeeded);

  unsigned waitingRead_ = 0;
  // The read whose card data came last, and the enquiry sent for a read.
  unsigned cardDataRead_ = 0;
  std::shared_ptr<net::Request> enquiry_;
  unsigned enquiryRead_ = 0;
};
