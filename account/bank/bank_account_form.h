// What the set-up and the change screen of the withdrawal account share:
// the form (account name, the user's mobile number, the card number typed
// twice in groups of four, bank, province, city and branch from the
// choosers), its checks, and the bind of the card as withdrawal card
// ("BankCardBind", bind type "01"). A saved card opens the account's view
// screen; a refused one shows the server's reason and the form stays.
#pragma once

#include <memory>
#include <string>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"

namespace ui {
class Control;
}

class BankAccountForm : public OrinViewController,
                        public BankSelectDelegate,
                        public ProvinceSelectDelegate,
                        public CitySelectDelegate,
                        public BankBranchSelectDelegate,
                        public ui::TextFieldDelegate {
 public:
  // The title of the three withdrawal-account screens.
  static constexpr const char* kTitle = "提现账户设定";

  explicit BankAccountForm(std::string nibName);

  std::shared_ptr<ui::TextField> cardNameTextField;
  std::shared_ptr<ui::TextField> phoneTextField;
  std::shared_ptr<ui::TextField> provinceTextField;
  std::shared_ptr<ui::TextField> cityTextField;
  std::shared_ptr<ui::TextField> bankTextField;
  std::shared_ptr<ui::TextField> bankBranchTextField;
  std::shared_ptr<ui::TextField> cardNoTextField;
  std::shared_ptr<ui::TextField> cardNoConfirmTextField;
  // `provinceCode` of the chosen province, `cityCode` of the chosen city,
  // `bankId` of the chosen bank, and the chosen branch's `bankId` (what
  // the bind sends as `bankId`).
  std::string provinceId;
  std::string cityId;
  std::string bankId;
  std::string branchId;

  void viewDidLoad() override;

  // ---- The choosers; each hands its row back to this screen ----
  void selectBank(ui::Control& sender);
  void selectProvince(ui::Control& sender);
  void selectCity(ui::Control& sender);
  void selectBranch(ui::Control& sender);
  // A new bank or city empties the branch (a branch belongs to both).
  void setTheBank(const platform::Value& bank) override;
  // A new province empties the city and the branch.
  void setTheProvince(const platform::Value& province) override;
  void setTheCity(const platform::Value& city) override;
  void setTheBankBranch(const platform::Value& branch) override;

  // Checks the form in order, stopping at the first failure with its
  // message, then binds the card.
  void saveBankInfo(ui::Control& sender);
  // A good bind opens the view screen; anything else shows respDesc.
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // Typing a character where a fifth one of a group would go first appends
  // a blank, then the character; deletions are not adjusted and any
  // character is taken.
  bool textFieldShouldChangeCharactersInRange(ui::TextField& field, ui::Range range,
                                              const std::string& replacement) override;

  // A stored card number with a blank after every whole group of four
  // ("6222 0212 3456 7890 " for 16 digits; a 19-digit number ends with a
  // group of three).
  static std::string handleCardNo(const std::string& cardNo);

 protected:
  // The `cardIdx` the bind sends: "00" binds a new card.
  virtual std::string cardIdxToBind() const = 0;

 private:
  // The first failed check's message, or empty.
  std::string firstFailedCheck() const;
  void clearBranch();
};
