// The withdrawal amount "提款信息": the card and the holder, how much may be
// withdrawn ("TivoxAcctEnquiry", asked once when the view loads), the
// amount (at most 200000 yuan) and the cash type, normal "普通提现(免手续费)"
// or fast "快速提现", chosen on a picker panel. The cash type is set back to
// fast every time the screen appears. Next checks the amount against the
// withdrawable balance and opens the confirmation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"
#include "server/models/model_bank_card.h"

namespace ui {
class Label;
class ScrollView;
class TextField;
class Toolbar;
}  // namespace ui

class MoneyTextField;

class WithdrawViewController : public OrinViewController,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate {
 public:
  static constexpr const char* kNormalCashGate = "TivoxCash.Req_0000000000_0009000001";
  static constexpr const char* kFastCashGate = "TivoxCash.Req_0000000001_0009000001";
  static constexpr double kPickerRowHeight = 44;
  static constexpr double kPanelSlideSeconds = 0.5;

  WithdrawViewController();

  // The switch of a withdrawal of the cash type ("1" fast, else normal).
  static const char* cashGate(const std::string& cashTypeKey);

  ModelBankCard bankcard;
  void setBankcard(const ModelBankCard& card) { bankcard = card; }
  // Fen that may be withdrawn; 0 until the balance answer.
  std::int64_t availableAmount = 0;
  int pickerSelectedIndex = 1;
  std::vector<std::string> cashTypeList;
  std::string cashTypeKey;

  std::shared_ptr<MoneyTextField> withdrawMoneyTxt;
  std::shared_ptr<ui::TextField> cashType;
  std::shared_ptr<ui::Label> availableMoneyLabel;
  std::shared_ptr<ui::Label> nameLabel;
  std::shared_ptr<ui::Label> phoneLabel;
  std::shared_ptr<ui::Label> bankLabel;
  std::shared_ptr<ui::Label> bankCityLabel;
  std::shared_ptr<ui::Label> cardNoLabel;
  std::shared_ptr<ui::Button> nextBtn;
  std::shared_ptr<ui::View> withdrawBg;
  std::shared_ptr<ui::ScrollView> scrollV;
  std::shared_ptr<ui::PickerView> cashTypePickerView;
  // The picker panel with its toolbar; made on first use.
  std::shared_ptr<ui::View> dateView;
  std::shared_ptr<ui::Toolbar> dateToolbar;

  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  void viewDidUnload() override;

  // The balance enquiry.
  void sendRequest();
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handleTivoxAcctEnquiry(const platform::Value& answer);
  // The checks, then the confirmation.
  void nextBtnClick(ui::Control& sender);
  // The panel's "取消" and "确定".
  void cancelSelectDate();
  void confirmDate();
  // Slides the panel in or out over 0.5 s.
  void showSelectView(const std::shared_ptr<ui::View>& panel, bool shouldShow);
  // Opens the cash-type panel.
  void showCashType(ui::Control& sender);
  // The cash type of `pickerSelectedIndex` becomes the chosen one.
  void refreshCachSelect();

  int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;
  void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;
  std::optional<double> pickerViewWidthForComponent(ui::PickerView&, int) override;
  std::optional<double> pickerViewRowHeightForComponent(ui::PickerView&, int) override {
    return kPickerRowHeight;
  }

  // The message of the first check of next that fails; nothing when all pass.
  std::optional<std::string> amountProblem() const;

 private:
  void buildCashTypePanel();
};
