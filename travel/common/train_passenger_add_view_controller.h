// The entry of a frequent passenger "新增乘客": name, document type and
// number, mobile number and sex. Without a record it adds one at the
// server ("SaveLinkManInfo"), with one (setPassengerInfo) it updates that
// record ("UpdateLinkManInfo"); on success it shows the server's text and
// leaves a second later. The list that pushed it reloads the records.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/screens/orin_view_controller.h"
#include "platform/foundation/value.h"
#include "platform/ui/alert.h"
#include "platform/ui/controls.h"

class JXTextField;

class TrainPassengerAddViewController : public OrinViewController,
                                        public ui::PickerViewDataSource,
                                        public ui::PickerViewDelegate,
                                        public ui::ActionSheetDelegate {
 public:
  static constexpr int kPidTypeSheetTag = 1900;
  // The pause between the success message and leaving.
  static constexpr double kLeaveSeconds = 1.0;

  TrainPassengerAddViewController();

  std::shared_ptr<ui::TextField> name;
  std::shared_ptr<ui::TextField> pidType;
  std::shared_ptr<ui::Button> pidTypeBtn;
  std::shared_ptr<ui::TextField> pid;
  std::shared_ptr<ui::TextField> mobileNo;
  std::shared_ptr<ui::Button> maleBtn;
  std::shared_ptr<ui::Button> femaleBtn;
  std::shared_ptr<ui::Button> saveBtn;
  std::shared_ptr<ui::PickerView> pidTypePickView;
  std::vector<std::string> pidTypes;
  long long pickerSelectedIndex = 0;
  bool isMale = true;
  // The record being edited; null when adding.
  platform::Value passengerInfo;

  void setPassengerInfo(const platform::Value& record) { passengerInfo = record; }
  bool isEditing() const { return passengerInfo.is_object(); }

  void viewDidLoad() override;

  void savePassengerInfo(ui::Control& sender);
  void showPickView(ui::Control& sender);
  void maleBtnTouchDown(ui::Control& sender);
  void femaleBtnTouchDown(ui::Control& sender);

  void requestFinished(const std::shared_ptr<net::Request>& request) override;

  // ---- The document type sheet ----
  int numberOfComponentsInPickerView(ui::PickerView&) override { return 1; }
  int pickerViewNumberOfRowsInComponent(ui::PickerView&, int) override;
  std::optional<std::string> pickerViewTitleForRowForComponent(ui::PickerView&, int row, int) override;
  void pickerViewDidSelectRowInComponent(ui::PickerView&, int row, int) override;
  void actionSheetClickedButtonAtIndex(ui::ActionSheet& sheet, int buttonIndex) override;

  // A name of 2 to 4 characters, each in U+4E00 to U+9FA5.
  static bool isChineseName(const std::string& text);

 private:
  void selectSex(bool male);
  // The checks in their order: the message and whether it is an alert.
  struct Problem {
    std::string message;
    bool alert = false;
  };
  std::optional<Problem> formProblem() const;
  void send(const platform::Value& session);
  void leaveAfterPause();
};
