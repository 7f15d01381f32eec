/*
 * Lays out a form from the parts of a bank function and joins what it shows into a text message.
 * viewDidLoad reads the parts once and decides which labels and inputs are used; messageBody later
 * reads the controls themselves, not the data. Hiding a label therefore also takes its text out of
 * the message. send passes the body and the function's phone number to the inherited
 * showSMSPicker.
 */
#include "services/credit_cards/send_message_view_controller.h"

#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "services/background_tap.h"

SendMessageViewController::SendMessageViewController() : MessageSendViewController("SendMessageViewController") {
  declareOutlet("part1Label", part1Label);
  declareOutlet("part2Field", part2Field);
  declareOutlet("part3LeftLabel", part3LeftLabel);
  declareOutlet("part3RightLabel", part3RightLabel);
  declareOutlet("part4Field", part4Field);
  declareOutlet("part2BgView", part2BgView);
  declareOutlet("part4BgView", part4BgView);
  declareAction("send:", &SendMessageViewController::send);
}

void SendMessageViewController::setTextField(ui::TextField& field, int keyboardType) {
  field.setKeyboardType(keyboardType == 0 ? ui::KeyboardType::NumberPad : ui::KeyboardType::Default);
}

void SendMessageViewController::fitInput(ui::TextField& field, const platform::Value& part) {
  field.setPlaceholder(platform::format("请输入%@", platform::stringOf(part, "desc")));
  setTextField(field, platform::intOf(part, "keyboardType"));
}

void SendMessageViewController::viewDidLoad() {
  MessageSendViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle(platform::stringOf(data, "name"));
  const platform::Value* parts = platform::member(data, "parts");
  // Missing parts, or parts that are no array, count as 0. The branches below then never call
  // part(), which dereferences the pointer and checks nothing itself.
  const std::size_t count = parts && parts->is_array() ? parts->size() : 0;
  auto part = [parts](std::size_t index) -> const platform::Value& { return (*parts)[index]; };
  auto hideFourth = [this] {
    part4Field->setHidden(true);
    part4BgView->setHidden(true);
  };
  // The first part is a fixed text and the second an input for 2, 3 and 4 parts alike; any other
  // count leaves the controls as the layout made them.
  if (count >= 2 && count <= 4) {
    part1Label->setText(platform::stringOf(part(0), "desc"));
    fitInput(*part2Field, part(1));
  }
  // Two parts need nothing after the first input. With three, a last part of type 0 is a fixed
  // text in the left label, and another type is an input in the fourth field. With four, the third
  // is the text between two inputs.
  if (count == 2) {
    part3LeftLabel->setHidden(true);
    part3RightLabel->setHidden(true);
    hideFourth();
  } else if (count == 3 && platform::intOf(part(2), "type") == 0) {
    part3LeftLabel->setText(platform::stringOf(part(2), "desc"));
    part3RightLabel->setHidden(true);
    hideFourth();
  } else if (count == 3) {
    part3LeftLabel->setHidden(true);
    part3RightLabel->setHidden(true);
    fitInput(*part4Field, part(2));
  } else if (count == 4) {
    part3RightLabel->setText(platform::stringOf(part(2), "desc"));
    part3LeftLabel->setHidden(true);
    fitInput(*part4Field, part(3));
  }
  endEditingOnBackgroundTap(*this);
  part2Field->becomeFirstResponder();
}

void SendMessageViewController::viewDidUnload() {
  MessageSendViewController::viewDidUnload();
  part1Label.reset();
  part2Field.reset();
  part3LeftLabel.reset();
  part3RightLabel.reset();
  part4Field.reset();
  part2BgView.reset();
  part4BgView.reset();
}

// Joins the parts in form order. With four parts "A", typed "12", "#" and typed "34" the left
// label is hidden, so the body is "A12#34". It dereferences the outlets and so needs a loaded
// view.
std::string SendMessageViewController::messageBody() const {
  std::string body = part1Label->text();
  if (!part2Field->text().empty()) body += part2Field->text();
  if (!part3LeftLabel->isHidden()) body += part3LeftLabel->text();
  if (!part3RightLabel->isHidden()) body += part3RightLabel->text();
  if (!part4Field->text().empty()) body += part4Field->text();
  return body;
}

void SendMessageViewController::send(ui::Control&) { showSMSPicker(messageBody(), platform::stringOf(data, "phone")); }
