// The user's withdrawal account, the first withdrawal card (bind type
// "01"): set up, viewed and changed. The set-up and view screens are
// opened by class name from the utilities menu.
#pragma once

#include <memory>
#include <string>

#include "account/bank/bank_account_form.h"
#include "platform/foundation/value.h"

namespace ui {
class TextField;
}

// Sets the account up: a new card, bound with cardIdx "00". The account
// name starts as the user's verified name, when the session has one.
class BankCardAddViewController : public BankAccountForm {
 public:
  // Built from the interface file "BankCardAddViewController".
  BankCardAddViewController();

  void viewDidLoad() override;

 protected:
  std::string cardIdxToBind() const override { return "00"; }
};

// Shows the account: the first withdrawal card the server has ("GetBankCardList2").
class BankCardInfoViewController : public OrinViewController {
 public:
  // Built from the interface file "BankCardInfoViewController".
  BankCardInfoViewController();

  std::shared_ptr<ui::TextField> phoneTextField;
  std::shared_ptr<ui::TextField> cardNameTextField;
  std::shared_ptr<ui::TextField> proviceTextField;
  std::shared_ptr<ui::TextField> cityTextField;
  std::shared_ptr<ui::TextField> bankTextField;
  std::shared_ptr<ui::TextField> bankBranchTextField;
  std::shared_ptr<ui::TextField> cardNoTextField;
  // The card shown, as the server sent it; empty without one.
  platform::Value bankCardInfo = platform::Value::object();

  void viewDidLoad() override;

  // The right bar items: a 10-point space and a 20 x 20 button with the
  // pictures "<name>.png" and "<name>_a.png" that opens the change screen.
  void initRightBarButton(const std::string& imageName);
  // The left bar items: an 8-point space and a 20 x 17 button with the
  // pictures "<name>.png" and "<name>_a.png" that goes back to the root.
  void initLeftBarButton(const std::string& imageName);
  // Pops to the first screen of the stack, animated.
  void goBack() override;
  // Sends "GetBankCardList2" for the first withdrawal card.
  void queryBankCardInfo();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // Shows the card record; an empty record empties the card's fields.
  void initCardInfo(const platform::Value& card);
  static std::string handleCardNo(const std::string& cardNo) {
    return BankAccountForm::handleCardNo(cardNo);
  }
  // Opens the change screen for the card shown.
  void editBankCard();
};

// Changes the account: the form filled from the card record, bound again
// under the record's cardIdx (a record without one binds a new card).
class BankCardUpdateViewController : public BankAccountForm {
 public:
  // Built from the interface file "BankCardUpdateViewController".
  BankCardUpdateViewController();

  // The card to change; set by the opener before the screen shows.
  platform::Value bankCardInfo = platform::Value::object();
  void setBankCardInfo(const platform::Value& card) { bankCardInfo = card; }

  void viewDidLoad() override;

 protected:
  std::string cardIdxToBind() const override;
};
