/*
 * Shows the sent pack held in `dicData`. The constructor binds the layout's names to the fields;
 * viewDidLoad sets the fixed pictures and then calls initData, which turns the record into texts
 * and picks the state wording by the pack's status. Nothing here watches the record, so a later
 * change needs another initData.
 */
#include "shop/gifts/sent_gift_detail_vc.h"

#include <string>

#include "app/screens/ui_view_controller_varda.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "shop/gifts/gift_pack.h"

SentGiftDetailVC::SentGiftDetailVC() : OrinViewController("SentGiftDetailVC") {
  declareOutlet("labelMoney", labelMoney);
  declareOutlet("labelTele", labelTele);
  declareOutlet("labelSendDate", labelSendDate);
  declareOutlet("labelSendTime", labelSendTime);
  declareOutlet("labelState", labelState);
  declareOutlet("labelOpenTime", labelOpenTime);
  declareOutlet("labelgiftWords", labelgiftWords);
  declareOutlet("giftWorsImage", giftWorsImage);
  declareOutlet("giftWordsView", giftWordsView);
  // The layout counts from 1 and the array from 0: lineStraigjt[0] is bound to "lineStraigjt1" and
  // lineStraigjt[5] to "lineStraigjt6".
  for (std::size_t i = 0; i < lineStraigjt.size(); ++i)
    declareOutlet("lineStraigjt" + std::to_string(i + 1), lineStraigjt[i]);
}

void SentGiftDetailVC::viewDidLoad() {
  setTitle("送出的礼包");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  view()->setBackgroundColor(ui::Color::withPattern(ui::Image::named("viewBackImage.jpeg")));
  // The decorative pictures may be absent from the layout; the labels and the picture that
  // initData fills may not, as it uses them untested.
  if (giftWordsView) giftWordsView->setImage(ui::Image::named("giftWords.png"));
  for (const auto& line : lineStraigjt) {
    if (line) line->setImage(ui::Image::named("lineStraight.png"));
  }
  initData();
}

void SentGiftDetailVC::initData() {
  using GiftPack::field;
  labelMoney->setText(field(dicData, "bagamount") + "元");
  labelTele->setText(GiftPack::maskedMobile(field(dicData, "recever")));
  labelSendDate->setText(GiftPack::dayText(field(dicData, "sendbagdate")));
  labelSendTime->setText(GiftPack::timeText(field(dicData, "sendbagtime")));
  // Built for every status but shown for 2 and 3 alone, since the pack counts as unopened in 0 and
  // 1.
  const std::string openedAt =
      GiftPack::dayAndTimeText(field(dicData, "openbagdate"), field(dicData, "openbagtime"));
  // The state label and the opening label are set together in each case, so a new status needs
  // both texts.
  switch (GiftPack::status(dicData)) {
    case 0:
      labelState->setText("已发送");
      labelOpenTime->setText("未打开");
      break;
    case 1:
      labelState->setText("发送成功");
      labelOpenTime->setText("未打开");
      break;
    case 2:
      labelState->setText("已开启");
      labelOpenTime->setText(openedAt);
      break;
    case 3:
      labelState->setText("礼金已入账");
      labelOpenTime->setText(openedAt);
      break;
    default:
      break;
  }
  giftWorsImage->setImage(ui::Image::named(GiftPack::designPicture(dicData)));
  labelgiftWords->setText(GiftPack::wishText(dicData));
}
