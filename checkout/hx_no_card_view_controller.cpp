/*
 * Turns a filled-in form into one encrypted text. The card kind set by segmentAction decides which
 * fields are shown, which ones nextStep requires and which layout cardText builds. The form
 * rewrites the card number itself on each accepted change, so that field carries blanks, which are
 * dropped again for the digit check and the card text. nextStep checks, encrypts, hands the result
 * to the callback and then pops the form.
 */
#include "checkout/hx_no_card_view_controller.h"

#include <utility>
#include <vector>

#include "app/widgets/ns_string_valide.h"
#include "app/widgets/ui_image_size.h"
#include "app/widgets/ui_view_extension.h"
#include "platform/foundation/format.h"
#include "platform/foundation/text.h"
#include "platform/ui/controls.h"
#include "platform/ui/gesture.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "platform/ui/scroll_view.h"
#include "server/crypto/rsa_enc.h"
#include "server/server_configuration.h"

namespace {

// What fits under a 1024-bit key with PKCS#1 v1.5 padding.
constexpr std::size_t kNoCardTextBytes = 117;
constexpr double kFieldInViewMargin = 150;

std::string withoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ') out += c;
  }
  return out;
}

// The characters of a card number as typed, blanks left out (one UTF-8
// text per character).
std::vector<std::string> cardCharacters(const std::string& text) {
  std::vector<std::string> out = platform::text::codePoints(text);
  std::erase(out, " ");
  return out;
}

// The first `count` characters in groups of four with a blank between.
std::string groupedByFour(const std::vector<std::string>& characters, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < characters.size(); ++i) {
    // The blank goes in before a fifth character, not after the fourth: "1234" stays as it is and
    // "12345" becomes "1234 5".
    if (i > 0 && i % 4 == 0) out += ' ';
    out += characters[i];
  }
  return out;
}

}  // namespace

HXNoCardViewController::HXNoCardViewController() : OrinViewController("HXNoCardViewController") {
  declareOutlet("scrollView", scrollView);
  declareOutlet("teleNo", teleNo);
  declareOutlet("name", name);
  declareOutlet("identification", identification);
  declareOutlet("password", password);
  declareOutlet("CVN2", CVN2);
  declareOutlet("CVN2Label", CVN2Label);
  declareOutlet("validity", validity);
  declareOutlet("nextBtn", nextBtn);
  declareOutlet("cardType", cardType);
  declareOutlet("cardNo", cardNo);
  declareAction("nextStep", &HXNoCardViewController::nextStep);
  declareAction("segmentAction:", &HXNoCardViewController::segmentAction);
}

void HXNoCardViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("无卡支付");
  cardTypeValue = kCreditCard;
  const ui::Size size = view()->bounds().size;
  scrollView->setContentSize({size.width, size.height * 1.5});
  nextBtn->setBackgroundColor(ui::Color::rgb255(230, 66, 57));
  setCornerRadius(*nextBtn, 2);
  // Held weakly, since the scroll view this controller owns keeps the recognizer and its action.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  auto tap = std::make_shared<ui::TapGestureRecognizer>(
      this, "foldKeyboard", [weak](ui::GestureRecognizer&) {
        if (auto self = std::static_pointer_cast<HXNoCardViewController>(weak.lock()))
          self->foldKeyboard();
      });
  tap->setNumberOfTapsRequired(1);
  scrollView->addGestureRecognizer(tap);
}

void HXNoCardViewController::segmentAction(ui::Control& sender) {
  auto* segments = dynamic_cast<ui::SegmentedControl*>(&sender);
  if (!segments) return;
  const int segment = segments->selectedSegmentIndex();
  // Another index, such as that of no selection, leaves the form as it is.
  if (segment != 0 && segment != 1) return;
  const bool credit = segment == 0;
  CVN2->setHidden(!credit);
  CVN2Label->setHidden(!credit);
  validity->setHidden(!credit);
  password->setHidden(credit);
  cardTypeValue = credit ? kCreditCard : kDebitCard;
}

void HXNoCardViewController::foldKeyboard() { view()->endEditing(true); }

bool HXNoCardViewController::decimalCheck(const std::string& text) {
  // An empty text passes as well; nextStep looks for empty fields before it gets here.
  return withoutBlanks(text).find_first_not_of("0123456789") == std::string::npos;
}

void HXNoCardViewController::textFieldDidBeginEditing(ui::TextField& field) {
  if (&field == teleNo.get() || &field == name.get()) return;
  const ui::Point offset = scrollView->contentOffset();
  // Puts the field's lower edge 150 below the top of the visible area: a field at y 400 with
  // height 30 gives an offset of 280. The frame is taken to be in the scroll view's content
  // coordinates.
  scrollView->setContentOffset(
      {offset.x, field.frame().y() + field.frame().height() - kFieldInViewMargin}, true);
}

bool HXNoCardViewController::textFieldShouldChangeCharactersInRange(
    ui::TextField& field, ui::Range range, const std::string& replacement) {
  if (&field != cardNo.get()) return true;
  if (replacement == "\n") {
    field.resignFirstResponder();
    return false;
  }
  namespace text = platform::text;
  const std::string& old = field.text();
  // The range counts UTF-16 units of the text as shown, blanks included, so the old text is cut by
  // it first and each piece loses its blanks afterwards.
  std::vector<std::string> before = cardCharacters(text::utf16SubstringTo(old, range.location));
  // Empty when the range covers just a blank. Deleting the blank of "1234 5" removes nothing here,
  // so the 4 is taken from `before` and the field becomes "1235" with the caret after the 3.
  const std::vector<std::string> removed =
      cardCharacters(text::utf16Substring(old, range.location, range.length));
  const std::vector<std::string> inserted = cardCharacters(replacement);
  const std::vector<std::string> after =
      cardCharacters(text::utf16SubstringFrom(old, range.location + range.length));
  // The delete key after a blank: the character before the blank goes.
  if (replacement.empty() && range.length > 0 && removed.empty() && !before.empty())
    before.pop_back();

  std::vector<std::string> number = before;
  number.insert(number.end(), inserted.begin(), inserted.end());
  // Counted in characters without blanks, and turned into a position in the grouped text further
  // down.
  const std::size_t caret = number.size();
  // The length test needs the whole new number: typing a 21st character is refused, while cutting
  // 25 characters to 24 passes because the number gets shorter.
  number.insert(number.end(), after.begin(), after.end());
  // Never more than the field holds; a field given a longer number can
  // still be shortened.
  if (number.size() > kCardNumberCharacters && number.size() >= cardCharacters(old).size())
    return false;
  field.setText(groupedByFour(number, number.size()));
  // Grouping only the characters before the caret counts the blanks in front of it: five
  // characters give "1234 5", so position 6. It follows setText because the position belongs to
  // the new text.
  field.setSelectedRange({text::utf16Length(groupedByFour(number, caret)), 0});
  // The field already holds the result; returning true would let the change be applied a second
  // time.
  return false;
}

bool HXNoCardViewController::textFieldShouldReturn(ui::TextField& field) {
  field.resignFirstResponder();
  return true;
}

std::string HXNoCardViewController::cardText() const {
  const std::string number = withoutBlanks(cardNo->text());
  // A debit card gives six parts ending in the password, a credit card seven ending in CVN2 and
  // expiry. What was typed for the other kind stays in its hidden field but is left out.
  if (cardTypeValue == kDebitCard) {
    return platform::format("%@|%@|%@|%d|%@|%@", teleNo->text(), name->text(),
                            identification->text(), kDebitCard, number, password->text());
  }
  return platform::format("%@|%@|%@|%d|%@|%@|%@", teleNo->text(), name->text(),
                          identification->text(), kCreditCard, number, CVN2->text(),
                          validity->text());
}

void HXNoCardViewController::nextStep() {
  foldKeyboard();
  // The order decides which prompt comes first: the first empty field shows its own placeholder as
  // the message.
  std::vector<std::shared_ptr<ui::TextField>> required = {teleNo, name, identification, cardNo};
  if (cardTypeValue == kCreditCard) {
    required.push_back(CVN2);
    required.push_back(validity);
  } else {
    required.push_back(password);
  }
  for (const auto& field : required) {
    if (isEmpty(field->text())) {
      showErrorMsg(field->placeholder());
      return;
    }
  }
  if (!isPhoneNumberString(teleNo->text())) {
    showErrorMsg("请输入正确的手机号");
    return;
  }
  if (!isIDCardNumber(identification->text())) {
    showErrorMsg("请输入正确的身份证号码");
    return;
  }
  if (!decimalCheck(cardNo->text())) {
    showErrorMsg("卡号只能为数字");
    return;
  }
  const std::string text = cardText();
  const std::string key = ServerConfiguration::noCardPublicKey();
  // Tested apart from the encryption, so that a lacking key is not reported as a text that is too
  // long.
  if (key.empty()) {
    showErrorMsg("无卡支付暂不可用");
    return;
  }
  // A text the key cannot take is not sent at all.
  auto cardInfo = text.size() > kNoCardTextBytes ? std::nullopt
                                                 : server::crypto::RSAEnc::encryptString(text, key);
  // Reached by a text over the limit and by an encryption that gave nothing. The limit counts
  // bytes, and a Chinese character in the name usually takes three in UTF-8.
  if (!cardInfo) {
    showErrorMsg("填写的信息过长，请核对后重试");
    return;
  }
  // The callback or the pop may release the last owner of this form.
  auto keep = shared_from_this();
  // The member is emptied before the call, so a second confirmation cannot hand over the card text
  // again.
  if (auto payInfo = std::exchange(hxNoCardPayInfo_, nullptr)) payInfo(*cardInfo);
  if (auto nav = navigationController()) nav->popViewController(true);
}
