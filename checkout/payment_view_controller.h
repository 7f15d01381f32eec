// The face-to-face payment "当面付款": the payer pays a payee, known by
// mobile number, by card; the amount and, except in the editions without
// purposes, a payment purpose (its key becomes the order's product code)
// are chosen on the screen. A payment reason can be picked and is shown,
// but the order does not carry it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/widgets/custom_picker_view.h"
#include "checkout/payee_number_view_controller.h"

class PickerShadowView;
namespace ui {
class ImageView;
class ScrollView;
}  // namespace ui

class PaymentViewController : public PayeeNumberViewController, public CustomPickerViewDelegate {
 public:
  static constexpr const char* kMerchantId = "0002000002";
  static constexpr const char* kMerchantName = "当面付款";
  // The product code of the editions without purposes.
  static constexpr const char* kNoPurposeProduct = "0000000000";

  PaymentViewController();

  std::shared_ptr<ui::ScrollView> createPaySv;
  std::shared_ptr<ui::TextField> reasonTxt;
  std::shared_ptr<ui::TextField> methodTxt;
  std::shared_ptr<ui::Button> payTypeBtn;
  std::shared_ptr<ui::ImageView> payTypeImage;

  // 1: the picker shows the reasons; 2: the purposes.
  int pickType = 0;
  std::shared_ptr<PickerShadowView> pickerShadowView;
  // The keys of the chosen reason and purpose.
  std::string payReason;
  std::string payMethods;

  // Editions without a payment purpose.
  static bool isPurposeFreeEdition(const std::string& editionCode);

  void viewDidLoad() override;

  // The signed-in user's own number into both fields, then its lookup.
  void pickSelf(ui::Control& sender);
  void pickReasonClick(ui::Control& sender);
  void pickMethodClick(ui::Control& sender);
  void showPicker();

  // ---- Picker ----
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&, int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;

 protected:
  std::optional<std::string> ownNextStepProblem() override;
  void fillOrder() override;

 private:
  bool purposeFree_ = false;
};
