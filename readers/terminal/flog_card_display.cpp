// What the terminal's display shows during a card flow: one dialog (title
// and three lines) on terminals of the new version, else a header line and
// the text on a reversed field.
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "readers/terminal/arq/arq_lcd.h"
#include "readers/terminal/error_code.h"
#include "readers/terminal/flog_card_impl.h"

namespace {

constexpr const char* kShowReadOnlyTitle = "获取卡号";
// Texts of this many characters or more take the first line of a dialog.
constexpr std::size_t kShowShortText = 14;

}  // namespace

std::string FlogCardImpl::convertTransType(std::int32_t type) {
  switch (type) {
    case kPreAuthorisation: return "预授权交易";
    case kBalanceEnquiry: return "查询余额";
    case kTransfer: return "转账";
    // kPurchase has no case of its own: it and every unlisted type read as a purchase.
    default: return "消费";
  }
}

std::int32_t FlogCardImpl::transBeginShow(std::int32_t type, const std::string& content,
                                          double cash, bool readCardNo) {
  const auto l = listener();
  const auto display = lcd();
  // An expired listener counts as no connection, so a flow nobody hears shows nothing.
  if (!l || !l->getConnectState() || !display) return 0;
  if (l->isNewVersion()) {
    MposDialogContent dialog;
    std::optional<std::string> line1;
    if (!readCardNo) {
      dialog.setTitle(0, convertTransType(type));
      line1 = cash > 0 ? platform::format("金额:%.2f", cash) : std::string();
    } else {
      dialog.setTitle(0, std::string(kShowReadOnlyTitle));
    }
    if (!platform::text::contains(content, "\n") &&
        platform::text::utf16Length(content) < kShowShortText) {
      dialog.setLine2(0, content);
      dialog.setLine3(0, std::string());
    } else {
      line1 = content;
      dialog.setLine2(0, std::string());
      dialog.setLine3(0, std::string());
    }
    dialog.setLine1(0, line1.value_or(std::string()));
    display->lcdShowDialog(dialog);
    return 0;
  }
  display->lcdClear();
  display->lcdReverse(0);
  display->lcdString(0, 10, "      " + (readCardNo ? std::string(kShowReadOnlyTitle) : convertTransType(type)) +
                                "        ");
  std::string text = content;
  // Here cash only decides whether an amount appears; the figure shown is the flow's own text, so
  // a caller passing 0 hides it.
  if (!readCardNo && cash > 0) text = platform::format("交易金额:%@\n\n%@", cashText(), content);
  display->lcdReverse(1);
  display->lcdString(0, 26, text);
  return 0;
}

// Outcome kinds only change the display and leave the flow active. A negative result of another
// kind goes through backOnErr, which stops the flow.
void FlogCardImpl::showTransResult(std::int32_t kind, std::int32_t result) {
  if (kind == 1 || kind == 13) {
    transBeginShow(myTransType, "交易接受\n", 0, myReadCardNo);
    return;
  }
  if (kind == 2 || kind == 14) {
    transBeginShow(myTransType, "交易拒绝\n", 0, myReadCardNo);
    return;
  }
  // Zero or more with another kind is no error: the display and the flow stay as they are.
  if (result >= 0) return;
  std::string message;
  if (result == -2115) {
    message = platform::format("交易中止\n(卡片未生效) ret=%d", result);
  } else if (result == -2116) {
    message = platform::format("交易中止\n(卡片已过期) ret=%d", result);
  } else if (result >= -2005 && result <= -2002) {
    message = platform::format("交易中止\n(预处理失败) ret=%d", result);
  } else {
    message = ErrorCode::showErrorMsg(result);
  }
  // While the flow is active this also tells the listener and displays the message, so nothing is
  // shown here; after its end no second report is made.
  backOnErr(result, message);
}

void FlogCardImpl::showMainView() {
  const auto l = listener();
  const auto display = lcd();
  // lcd() makes the display group on demand, so this works before the first flow once a frame
  // sender is set.
  if (l && display && l->getConnectState() && l->isNewVersion()) display->lcdShowDesk();
}
