// The row of one notice or personal message: its title, the start of its
// text, its moment and whether it was read ("msgRead.png", else
// "msgToRead.png"). Built from the interface file "NoticeCell".
#pragma once

#include <memory>
#include <string>

#include "app/widgets/layout_cell.h"

class MessageList;
namespace ui {
class ImageView;
class Label;
}  // namespace ui

class NoticeCell : public LayoutCell {
 public:
  static constexpr const char* kReuseIdentifier = "NoticeCell_Id";

  explicit NoticeCell(std::string reuseIdentifier = kReuseIdentifier);

  std::shared_ptr<ui::Label> titleLabel;
  std::shared_ptr<ui::Label> subTitleLabel;
  std::shared_ptr<ui::Label> dateLabel;
  std::shared_ptr<ui::ImageView> iconImageView;

  void setElements(const MessageList& item);
};

// An item's moment as "yyyy-MM-dd HH:mm:ss"; empty when it has none.
std::string noticeMomentText(const MessageList& item);

// Makes "NoticeCell" known to interface files.
void registerNoticeCellViewKind();
