// Password recovery, first step, pushed on the sign-in stack by its
// recovery link: the mobile number, the identity number, the real name and
// the text-message code sent to that number. The entries are checked here
// and handed to the second step; nothing is sent yet. The identity type is
// always the identity card: its picker offers no rows and the layout shows
// none. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/controls.h"

namespace ui {
class Button;
}

class JXTextField;

class FindPasswordViewController : public OrinViewController,
                                   public ui::PickerViewDataSource,
                                   public ui::PickerViewDelegate {
 public:
  // Built from the interface file "FindPasswordViewController".
  FindPasswordViewController();

  std::shared_ptr<JXTextField> phoneTextField;
  // The identity number.
  std::shared_ptr<JXTextField> cardNoField;
  std::shared_ptr<JXTextField> nameTextField;
  std::shared_ptr<JXTextField> macTxt;
  std::shared_ptr<ui::Button> submitBtn;

  void viewDidLoad() override;
  unsigned supportedInterfaceOrientations() const override { return ui::kMaskPortrait; }

  // The submit button: the checks, then the second step.
  void next();
  // Pops this screen, animated.
  void back();
  void gotoBackEx() override { back(); }
  // The identity-type button: nothing to choose.
  void selectCardType();

  // One column, no rows, empty titles.
  int numberOfComponentsInPickerView(ui::PickerView& picker) override;
  int pickerViewNumberOfRowsInComponent(ui::PickerView& picker, int component) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView& picker, int row,
                                                               int component) override;
};
