// A new payee card for a transfer "添加转账账户信息": the holder's name, the
// bank, the card number typed twice (or read with the card reader), and
// the province, city and branch of the opening bank, chosen with the
// account screens' choosers. Confirmed, the card opens the transfer to it
// (it is not bound at the server).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/chooser_results.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/text_input.h"
#include "server/models/model_bank_card.h"

class LongNumberField;
namespace ui {
class Button;
class Control;
class ScrollView;
}  // namespace ui

class TransferCardAddViewController : public OrinViewController,
                                      public BankSelectDelegate,
                                      public ProvinceSelectDelegate,
                                      public CitySelectDelegate,
                                      public BankBranchSelectDelegate,
                                      public ui::TextFieldDelegate,
                                      public ui::AlertViewDelegate {
 public:
  // A card number has at least this many digits.
  static constexpr std::size_t kShortestCardNumber = 12;

  TransferCardAddViewController();

  // The transfer kind, passed on to the transfer.
  std::int64_t viewType = 0;
  std::shared_ptr<ui::TextField> cardName;
  std::shared_ptr<ui::TextField> bankTxt;
  std::shared_ptr<LongNumberField> cardNo;
  std::shared_ptr<LongNumberField> cardNo2;
  std::shared_ptr<ui::TextField> bankProvinceTxt;
  std::shared_ptr<ui::TextField> bankCityTxt;
  std::shared_ptr<ui::TextField> bankNameTxt;
  std::shared_ptr<ui::Button> submitBtn;
  std::shared_ptr<ui::ScrollView> scrollview;
  // The codes of the choices.
  std::string bankId;
  std::string provinceId;
  std::string cityId;
  std::string branchId;

  void setViewType(std::int64_t type) { viewType = type; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The choosers: bank, province, city (of the province), branch (of the
  // bank in the city).
  void selectBtnClick(ui::Control& sender);
  void selectProvinceClick(ui::Control& sender);
  void selectCityClick(ui::Control& sender);
  void selectBranchClick(ui::Control& sender);
  void addbtnClick(ui::Control& sender);
  // The checks, then the confirmation.
  void showInfo() override;
  // Reads the number with the card reader into both number fields.
  void swipGetCardNo();

  // The card of the form.
  ModelBankCard cardOfForm() const;

  // ---- The choosers' results ----
  void setTheBank(const platform::Value& bank) override;
  void setTheProvince(const platform::Value& province) override;
  void setTheCity(const platform::Value& city) override;
  void setTheBankBranch(const platform::Value& branch) override;

  // The return key moves on: name to number, branch to province, province to city.
  bool textFieldShouldReturn(ui::TextField& field) override;
  // "确定" opens the transfer to the card.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  // Ends editing and pushes the chooser of the class, narrowed as given.
  void openChooser(const std::string& className, const std::vector<std::pair<std::string, std::string>>& scope);
  void focusLater(const std::shared_ptr<ui::TextField>& field);
};
