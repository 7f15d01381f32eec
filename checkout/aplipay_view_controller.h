// The Alipay payment entry "支付宝支付": the order number and the amount to
// pay, and the pay way picked from the list "AlipayPayType". "下一步" with
// "二维码支付" sends the QR pre-order and opens the QR screen on its answer;
// "声波支付" and "条码支付" open the payer-code screen.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "app/widgets/custom_picker_view.h"
#include "platform/ui/text_input.h"

class PickerShadowView;
namespace ui {
class Label;
}

class AplipayViewController : public OrinViewController,
                              public CustomPickerViewDelegate,
                              public ui::TextFieldDelegate {
 public:
  AplipayViewController();

  std::shared_ptr<ui::Label> orderIdLbl;
  std::shared_ptr<ui::Label> realAmtLbl;
  std::shared_ptr<ui::TextField> txtFieldPayType;
  std::shared_ptr<PickerShadowView> pickerShadowView;

  void viewDidLoad() override;
  // Back pops the screen; "下一步" acts on the chosen pay way.
  void leftAction();
  void gotoBackEx() override { leftAction(); }
  void rightAction();
  // The QR pre-order ("TivoxAlipay2").
  void toQR();
  // The payer-code screen for 0 (barcode) or 1 (sonic wave).
  void toSonicWaveNFC(std::int64_t payType);

  void textFieldDidBeginEditing(ui::TextField& field) override;
  void showPickerView();
  std::optional<std::string> customPickerViewTitle(CustomPickerView&) override;
  platform::Value customPickerSourceArray(CustomPickerView&) override;
  std::optional<std::string> customPickerViewKeyInComponent(CustomPickerView&,
                                                            int component) override;
  std::optional<bool> customPickerViewItemIsIncrease(CustomPickerView&) override;
  void customPickerViewKeysValues(CustomPickerView&, const std::vector<std::string>& keys,
                                  const platform::Value& values) override;
  void customPickerViewHide(CustomPickerView&) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  // A positive pre-order answer: the QR screen with the whole answer.
  void handeleQR(const platform::Value& answer);
};
