// The transfer to a payee card, the last screen of the card-transfer
// chain: a remittance "转账汇款" (viewType 1, with a choice of arrival
// speed) or a super-fast transfer "极速转账" (any other viewType). It takes
// the amount, checks the form and hands the order to the checkout: the
// payee's card number as the description and holder name and bank
// identifiers as the remark "holder,city,bank,branch,remark".
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"
#include "platform/ui/controls.h"
#include "server/models/model_bank_card.h"

class MoneyTextField;
namespace ui {
class Label;
}

class TransferViewController : public OrinViewController,
                               public MenuItemReceiver,
                               public ui::PickerViewDataSource,
                               public ui::PickerViewDelegate {
 public:
  static constexpr std::int64_t kRemittance = 1;
  // The payee remark refused for a payee field holding a comma, which
  // would move the fields after it at the server.
  static constexpr const char* kCommaInPayee = "收款人信息中不能含有逗号“,”，请修改后再试";

  TransferViewController();

  std::int64_t viewType = 0;
  ModelBankCard card;
  // The arrival speed of a remittance: 0 fast, 1 normal.
  std::int64_t zhuanzhangType = 0;

  std::shared_ptr<ui::TextField> usernameTxt;
  std::shared_ptr<ui::TextField> bankTxt;
  std::shared_ptr<ui::TextField> cardNoTxt;
  std::shared_ptr<ui::TextField> cardCityTxt;
  std::shared_ptr<MoneyTextField> moneyTxt;
  std::shared_ptr<ui::Label> moneyLbl;
  std::shared_ptr<ui::View> typeView;
  std::shared_ptr<ui::Button> zhuanzhangTypeButton;
  std::shared_ptr<ui::View> pickerVuew;
  std::shared_ptr<ui::PickerView> modePicker;
  std::shared_ptr<ui::View> sectionView2;
  std::shared_ptr<ui::Button> nextBtn;

  // The item's viewType.
  void setMenuItem(const platform::Value& item) override;
  void setViewType(std::int64_t type) { viewType = type; }
  // Keeps the card and shows it (again once the views exist).
  void setTheBankCard(const ModelBankCard& payee);

  void viewDidLoad() override;
  void viewDidUnload() override;

  void selectType(ui::Control& sender);
  void cancelSelect(ui::Control& sender);
  void confirmSelect(ui::Control& sender);
  void hidePickerView();
  // The checks, the payee remark, then the order to the checkout.
  void nextBtnClick(ui::Control& sender);
  void cardBtnClick(ui::Control&) {}

  int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override { return 2; }
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;

  // "holder,city,bank,branch,remark" of the payee card; nothing when a
  // field holds a comma.
  static std::optional<std::string> payeeRemark(const ModelBankCard& payee);

 private:
  bool isRemittance() const { return viewType == kRemittance; }
  // The panel's top edge sits on the view's bottom edge.
  bool pickerParked();
};
