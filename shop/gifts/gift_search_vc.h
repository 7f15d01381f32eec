// A range of days whose gift packs are fetched from the payment server:
// those the user sent ("KZGetSenderTradeInfo") or received
// ("KZGetRecverTradeInfo"); the packs found open in a gift-pack list. Both
// date fields take their day from a date picker shown as their keyboard,
// with a bar of "取消" and "完成" above it.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/text_input.h"

namespace ui {
class Control;
class DatePicker;
class Toolbar;
}  // namespace ui

class GiftSearchVC : public OrinViewController, public ui::TextFieldDelegate {
 public:
  static constexpr int kSentPacks = 0;
  static constexpr int kReceivedPacks = 1;
  static constexpr double kSearchTimeout = 30;

  GiftSearchVC();

  // 0 the packs sent, any other the packs received; set before the view loads.
  int giftType = kSentPacks;

  // The first and the last day, "yyyy-MM-dd".
  std::shared_ptr<ui::TextField> txtFeildStartDate;
  std::shared_ptr<ui::TextField> txtFeildEndDate;
  // The keyboard of both date fields, holding `datePicker` (days only).
  std::shared_ptr<ui::View> customInput;
  std::shared_ptr<ui::DatePicker> datePicker;
  // The bar above the keyboard.
  std::shared_ptr<ui::Toolbar> accessoryView;

  void viewDidLoad() override;

  void searchGift(ui::Control& sender);
  // The picker's day into the field being edited (the start field first).
  void doneEditing();
  void cancelEditing();
  // -1 when the first "yyyy-MM-dd" day is later than the second, 0 for
  // the same day, 1 when it is earlier.
  static int compareDate(const std::string& first, const std::string& second);

  // The picker starts at the present moment, whatever the field holds.
  void textFieldDidBeginEditing(ui::TextField& field) override;
  void requestFinished(const std::shared_ptr<net::Request>& request) override;
};
