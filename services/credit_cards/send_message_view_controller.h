// A bank's text message completed from its parts: fixed texts shown as
// they are and up to two values the person types, joined into the body
// in their order and sent to the bank function's number with the
// composer. The bank function {name, phone, parts: [{type, desc,
// keyboardType}]} comes from the credit-card helper.
#pragma once

#include <memory>

#include "platform/foundation/value.h"
#include "services/credit_cards/message_send_view_controller.h"

namespace ui {
class Control;
class ImageView;
class Label;
}  // namespace ui

class SendMessageViewController : public MessageSendViewController {
 public:
  SendMessageViewController();

  // The bank function; set before the screen loads.
  platform::Value data = platform::Value::object();
  std::shared_ptr<ui::Label> part1Label;
  std::shared_ptr<ui::TextField> part2Field;
  std::shared_ptr<ui::Label> part3LeftLabel;
  std::shared_ptr<ui::Label> part3RightLabel;
  std::shared_ptr<ui::TextField> part4Field;
  std::shared_ptr<ui::ImageView> part2BgView;
  std::shared_ptr<ui::ImageView> part4BgView;

  void setData(const platform::Value& function) { data = function; }

  void viewDidLoad() override;
  void viewDidUnload() override;

  // The body of the shown parts, then the composer.
  void send(ui::Control& sender);
  // The message's text as the form now makes it.
  std::string messageBody() const;
  // 0: the number pad; anything else the default keyboard.
  static void setTextField(ui::TextField& field, int keyboardType);

 private:
  // The input of a part: "请输入" and its name as placeholder, its keyboard.
  static void fitInput(ui::TextField& field, const platform::Value& part);
};
