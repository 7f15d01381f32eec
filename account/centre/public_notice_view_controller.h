// "消息详细": one notice or personal message in full.
#pragma once

#include <memory>

#include "app/screens/orin_view_controller.h"

class MessageList;
namespace ui {
class Label;
class TextView;
}  // namespace ui

class PublicNoticeViewController : public OrinViewController {
 public:
  // Built from the interface file "PublicNoticeViewController".
  PublicNoticeViewController();

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::TextView> contentTextView;
  std::shared_ptr<ui::Label> dateLabel;
  // The item shown; set before the screen shows.
  std::shared_ptr<MessageList> noticeMessage;

  void setNoticeMessage(std::shared_ptr<MessageList> item) { noticeMessage = std::move(item); }

  void viewDidLoad() override;
};
