/*
 * Shows one message in a table row: the constructor declares the parts under the names the layout
 * uses, and setElements later writes the texts and picks the icon by the read flag.
 */
#include "account/centre/notice_cell.h"

#include "platform/foundation/date_format.h"
#include "platform/foundation/value.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/layout.h"
#include "server/models/model_message.h"

std::string noticeMomentText(const MessageList& item) {
  return item.effectTime ? platform::formatDate(*item.effectTime, "yyyy-MM-dd HH:mm:ss")
                         : std::string();
}

NoticeCell::NoticeCell(std::string reuseIdentifier) : LayoutCell(std::move(reuseIdentifier)) {
  declarePart("titleLabel", titleLabel);
  declarePart("subTitleLabel", subTitleLabel);
  declarePart("dateLabel", dateLabel);
  declarePart("iconImageView", iconImageView);
}

void NoticeCell::setElements(const MessageList& item) {
  // Each part is written on every call, so a reused row keeps nothing of its former message; one
  // without a moment gets an empty date.
  dateLabel->setText(noticeMomentText(item));
  titleLabel->setText(item.noticeTitle);
  subTitleLabel->setText(item.noticeContent);
  iconImageView->setImage(ui::Image::named(item.read ? "msgRead.png" : "msgToRead.png"));
}

void registerNoticeCellViewKind() {
  ui::registerViewKind("NoticeCell", [](const platform::Value& node) {
    return std::make_shared<NoticeCell>(platform::stringOf(node, "reuseIdentifier"));
  });
}
