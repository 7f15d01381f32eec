// The withdrawal-card form "增加银行卡": the opening bank, the province and
// city of the branch, the branch, and the card number typed twice (or read
// once with the card reader, which fills both). After the person confirms
// the number and the holder name, "BankCardBind" binds the card as a
// withdrawal card ("01", a new card "00") and the form goes back.
//
// The choices are made in the order bank, province, city, branch: a new
// bank, province or city empties the branch chosen before (a new province
// the city too), so that the branch sent always lies in the bank and city
// shown.
#pragma once

#include <memory>
#include <string>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"

namespace ui {
class Label;
class ScrollView;
class TextField;
}  // namespace ui

class LongNumberField;

class WithdrawCardAddViewController : public OrinViewController,
                                      public ui::AlertViewDelegate,
                                      public BankSelectDelegate,
                                      public WDCitySelectDelegate,
                                      public BankBranchSelectDelegate {
 public:
  // Tags of the four choice buttons.
  static constexpr int kProvinceChoice = 1;
  static constexpr int kCityChoice = 2;
  static constexpr int kBankChoice = 3;
  static constexpr int kBranchChoice = 4;
  static constexpr std::size_t kShortestAccountNo = 12;

  WithdrawCardAddViewController();

  // 0 personal (the holder is the verified name), 1 enterprise.
  int type = 0;
  // The rows chosen (null until chosen).
  platform::Value bank;
  platform::Value province;
  platform::Value city;
  platform::Value subbank;
  // The province list of Cities.json.
  platform::Value cityInfo;

  std::shared_ptr<ui::TextField> cardName;
  std::shared_ptr<ui::Label> userNameLabel;
  std::shared_ptr<LongNumberField> cardNo;
  std::shared_ptr<LongNumberField> cardNoConfirm;
  // Their placeholders are the messages for a missing choice.
  std::shared_ptr<ui::TextField> bankTxt;
  std::shared_ptr<ui::TextField> bankProvinceTxt;
  std::shared_ptr<ui::TextField> bankCityTxt;
  std::shared_ptr<ui::TextField> bankNameTxt;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::ScrollView> scrollview;
  std::shared_ptr<ui::Label> descLabel;

  void viewDidLoad() override;
  void viewDidUnload() override;

  // Reads the number with the card reader into both number fields.
  void swipGetCardNo();
  // Back to the screen that opened the agreement, when the form was opened
  // from one; else one screen back.
  void gotoBackEx() override;
  // The checks, then the confirmation "友情提示".
  void nextBtnClick(ui::Control& sender);
  // "确认" (index 1) sends "BankCardBind".
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;
  void handleBankCardBind(const platform::Value& answer);
  // A choice button, by its tag.
  void selectBtnClick(ui::Control& sender);
  void setTheBank(const platform::Value& row) override;
  void itemDidSelected(const platform::Value& item, int type) override;
  void setTheBankBranch(const platform::Value& row) override;
  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // "6222021234567890123" as "6222 0212 3456 7890 123".
  static std::string groupedCardNumber(const std::string& number);

 private:
  void chooseBank(const platform::Value& row);
  void clearBranch();
  void cardReadState(const std::shared_ptr<ui::ViewController>& prompt, int state);
  void cardReadResult(const std::string& text, bool failed);
  void popBackHere();
};
