/*
 * Copies the title, content and time of one message into three outlets when the screen loads; a
 * message set after that does not reach them.
 */
#include "account/centre/public_notice_view_controller.h"

#include "account/centre/notice_cell.h"
#include "platform/ui/label.h"
#include "platform/ui/text_input.h"
#include "server/models/model_message.h"

PublicNoticeViewController::PublicNoticeViewController()
    : OrinViewController("PublicNoticeViewController") {
  declareOutlet("titleLabel", titleLabel);
  declareOutlet("contentTextView", contentTextView);
  declareOutlet("dateLabel", dateLabel);
}

void PublicNoticeViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setTitle("消息详细");
  initBackTitle(*this, "back");
  // Without an item the outlets are left as the interface file made them.
  if (!noticeMessage) return;
  titleLabel->setText(noticeMessage->noticeTitle);
  contentTextView->setText(noticeMessage->noticeContent);
  dateLabel->setText(noticeMomentText(*noticeMessage));
}
