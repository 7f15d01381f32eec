/*
 * Leads the user from a list of banks to a text message or a call, driven by property lists in the
 * bundle. Tapping a row loads that bank's file into selectedBank, which the later steps read again
 * instead of passing the data along. Control then moves through alerts and an action sheet, whose
 * callbacks use the tag and the button index to pick the next step. The message way ends in the
 * SMS composer or the message form, the call way in a tel URL.
 */
#include "services/credit_cards/card_helper_view_controller.h"

#include <variant>

#include "platform/device/device_info.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/plist.h"
#include "platform/foundation/run_loop.h"
#include "platform/ui/application.h"
#include "platform/ui/image.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "platform/ui/navigation_controller.h"
#include "services/credit_cards/send_message_view_controller.h"

namespace {

// A property-list resource; null when it is missing or unreadable.
platform::Value helperResource(const std::string& name) {
  auto path = platform::Bundle::main()->pathForResource(name, "plist");
  if (!path) return {};
  auto read = platform::plist::readFile(*path);
  // The read result is a variant; get_if gives null when it holds something other than a value,
  // and that becomes the null value returned below.
  auto* value = std::get_if<platform::Value>(&read);
  return value ? *value : platform::Value();
}

// An absent key gives a shared null value, so callers get a reference in either case and need no
// pointer test. The static keeps that reference valid after the return.
const platform::Value& helperMember(const platform::Value& value, const char* key) {
  static const platform::Value none;
  const platform::Value* member = platform::member(value, key);
  return member ? *member : none;
}

// The functions of the selected bank (an empty list without any).
const platform::Value& bankFunctions(const platform::Value& bank) {
  // The fallback is an array and not null, so callers can take its size and loop over it without a
  // check.
  static const platform::Value none = platform::Value::array();
  const platform::Value& functions = helperMember(bank, "functions");
  return functions.is_array() ? functions : none;
}

}  // namespace

CardHelperViewController::CardHelperViewController() : MessageSendViewController("CardHelperViewController") {
  declareOutlet("listview", listview);
  declareOutlet("sectionView", sectionView);
  declareOutlet("headerBgView", headerBgView);
  declareOutlet("bg1", bg1);
  declareOutlet("bg2", bg2);
  declareOutlet("declare", declare);
  declareOutlet("introduceLable", introduceLable);
  declareOutlet("headerLabel", headerLabel);
}

void CardHelperViewController::viewDidLoad() {
  MessageSendViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setTitle("信用卡助手");
  platform::Value banks = helperResource("BankList");
  // Anything but an array becomes an empty one, so the row count and the indexing below always
  // work on a list.
  data = banks.is_array() ? banks : platform::Value::array();
  if (auto label = ui::Image::named("v2_label_bg.png")) {
    bg1->setImage(label->stretchable(6, 6));
    bg2->setImage(label->stretchable(6, 6));
  }
  if (auto declareBackground = ui::Image::named("yk_declare_bg.png"))
    headerBgView->setImage(declareBackground->stretchable(150, 15));
  initHelp("credit_helper");
  // The table gets its data source only after `data` is filled, so its first row count already
  // sees the banks.
  auto self = std::static_pointer_cast<CardHelperViewController>(shared_from_this());
  listview->setDataSource(self);
  listview->setDelegate(self);
}

void CardHelperViewController::viewDidUnload() {
  // Only the views are released. selectedBank stays as it is, and `data` is read afresh by the
  // next viewDidLoad.
  MessageSendViewController::viewDidUnload();
  listview.reset();
  sectionView.reset();
  headerBgView.reset();
  bg1.reset();
  bg2.reset();
  declare.reset();
  introduceLable.reset();
  headerLabel.reset();
}

// The result refers into selectedBank or to the shared null, so it must not be kept beyond the
// next row tap, which replaces the bank.
const platform::Value& CardHelperViewController::opening() const { return helperMember(selectedBank, "open"); }

int CardHelperViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(data.size());
}

std::shared_ptr<ui::TableViewCell> CardHelperViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier("Cell");
  if (!cell) {
    cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, "Cell");
    // Set once at creation because it is the same for each row; the text is set on every pass,
    // since a reused cell still shows its former bank.
    cell->textLabel()->setTextAlignment(ui::TextAlignment::Center);
  }
  if (indexPath.row < static_cast<int>(data.size()))
    cell->textLabel()->setText(platform::stringOf(data[static_cast<std::size_t>(indexPath.row)], "name"));
  return cell;
}

void CardHelperViewController::tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& indexPath) {
  table.deselectRowAtIndexPath(indexPath, true);
  // The range is tested before the cast to size_t, where a negative row would turn into a huge
  // index.
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(data.size())) return;
  // A missing bank file is an empty bank: its menu offers only "取消".
  platform::Value bank = helperResource(platform::stringOf(data[static_cast<std::size_t>(indexPath.row)], "plist"));
  selectedBank = bank.is_object() ? bank : platform::Value::object();
  // Must follow the assignment above, because opening() looks into selectedBank; read earlier it
  // would describe the previously tapped bank.
  const platform::Value& open = opening();
  if (open.is_object()) {
    // hasOpen becomes button 0 and notOpen button 1, the order the kOpenedTag case relies on.
    showAlert(kOpenedTag, "", platform::stringOf(open, "prompt"), platform::stringOf(open, "hasOpen"),
              platform::stringOf(open, "notOpen"));
  } else {
    showBankFunctions();
  }
}

void CardHelperViewController::showBankFunctions() {
  std::vector<std::string> names;
  // Each function gets a name, even an empty one, in file order. Skipping one would shift the
  // button indexes, which are used directly as function indexes.
  for (const auto& function : bankFunctions(selectedBank)) names.push_back(platform::stringOf(function, "name"));
  auto sheet = std::make_shared<ui::ActionSheet>(platform::stringOf(selectedBank, "prompt"),
                                                 std::static_pointer_cast<CardHelperViewController>(shared_from_this()),
                                                 "取消", "", names);
  sheet->showInView(view());
}

void CardHelperViewController::actionSheetClickedButtonAtIndex(ui::ActionSheet&, int buttonIndex) {
  const platform::Value& functions = bankFunctions(selectedBank);
  // With three functions only indexes 0 to 2 get past this test; any other closes the menu without
  // effect.
  if (buttonIndex < 0 || buttonIndex >= static_cast<int>(functions.size())) return;  // "取消"
  const platform::Value& function = functions[static_cast<std::size_t>(buttonIndex)];
  const platform::Value* carriers = platform::member(function, "carrier");
  // Without a `carrier` entry the function itself is the message. With one, a list of at least two
  // is needed to offer a choice, and otherwise nothing opens.
  if (!carriers) {
    checkSendMessage(function);
    return;
  }
  if (!carriers->is_array() || carriers->size() < 2) return;
  // The carrier alert reports only which carrier was tapped, so the function it belongs to is
  // remembered here for the kCarrierTag case.
  selectedFunctionIndex = buttonIndex;
  auto alert = std::make_shared<ui::AlertView>("请选择通信运营商", "",
                                               std::static_pointer_cast<CardHelperViewController>(shared_from_this()));
  // Buttons are added in list order, so a button index is also a carrier index: three carriers
  // give 0 to 2, with 2 set as the cancel button.
  for (const auto& carrier : *carriers) alert->addButtonWithTitle(platform::stringOf(carrier, "name"));
  // The last carrier is the cancel button, and chooses its carrier all the same.
  alert->setCancelButtonIndex(alert->numberOfButtons() - 1);
  alert->setTag(kCarrierTag);
  alert->show();
}

// `first` is the button at index 0 and `second` the one at index 1, and the click handler tests
// those positions. The tag is set before showing because the handler picks its case by the tag
// alone.
void CardHelperViewController::showAlert(int tag, const std::string& title, const std::string& message,
                                         const std::string& first, const std::string& second) {
  auto alert = std::make_shared<ui::AlertView>(
      title, message, std::static_pointer_cast<CardHelperViewController>(shared_from_this()), first,
      std::vector<std::string>{second});
  alert->setTag(tag);
  alert->show();
}

void CardHelperViewController::askToDial() {
  // The number is shown as the alert's title and dialled from there, so any extra wording in the
  // title would end up in the tel URL.
  showAlert(kDialTag, platform::stringOf(helperMember(opening(), "phone"), "phone"), "", "取消", "拨打");
}

void CardHelperViewController::alertViewClickedButtonAtIndex(ui::AlertView& alert, int buttonIndex) {
  // These are looked up again on every click, so a chain of alerts depends on selectedBank staying
  // the bank it began with.
  const platform::Value& open = opening();
  const platform::Value& message = helperMember(open, "message");
  const platform::Value& phone = helperMember(open, "phone");
  switch (alert.tag()) {
    case kOpenedTag:
      // Button 0 goes on to the service menu. Otherwise the ways the bank describes decide the
      // next alert: message and phone give kBothWaysTag, one alone gives its own tag, and neither
      // ends the flow.
      if (buttonIndex == 0) {
        std::weak_ptr<ui::ViewController> weak = weak_from_this();
        // The short delay lets this alert's callback return before the menu is shown. The weak
        // pointer means a screen closed in that time is simply skipped.
        platform::RunLoop::main()->performAfter(0.1, [weak] {
          if (auto self = std::static_pointer_cast<CardHelperViewController>(weak.lock())) self->showBankFunctions();
        });
      } else if (message.is_object() && phone.is_object()) {
        showAlert(kBothWaysTag, "", platform::stringOf(open, "selectPrompt"), platform::stringOf(message, "name"),
                  platform::stringOf(phone, "name"));
      } else if (message.is_object()) {
        showAlert(kMessageOnlyTag, "", platform::stringOf(open, "selectPrompt"), "否",
                  platform::stringOf(message, "name"));
      } else if (phone.is_object()) {
        showAlert(kCallOnlyTag, "", platform::stringOf(open, "selectPrompt"), "否", platform::stringOf(phone, "name"));
      }
      break;
    case kBothWaysTag:
      // This alert has no "否", so both buttons act; in the next two cases button 0 declines and
      // only button 1 goes on.
      if (buttonIndex == 0) composeOrOpenForm(message);
      if (buttonIndex == 1) askToDial();
      break;
    case kMessageOnlyTag:
      if (buttonIndex == 1) checkSendMessage(message);
      break;
    case kCallOnlyTag:
      if (buttonIndex == 1) askToDial();
      break;
    case kDialTag:
      if (buttonIndex == 1) ui::Application::shared()->openURL("tel://" + alert.title());
      break;
    case kCarrierTag: {
      const platform::Value& functions = bankFunctions(selectedBank);
      // The index was stored by an earlier callback, so it is checked against the current function
      // list before use.
      if (selectedFunctionIndex < 0 || selectedFunctionIndex >= static_cast<long>(functions.size())) break;
      const platform::Value& carriers = helperMember(functions[static_cast<std::size_t>(selectedFunctionIndex)], "carrier");
      if (carriers.is_array() && buttonIndex >= 0 && buttonIndex < static_cast<int>(carriers.size()))
        checkSendMessage(carriers[static_cast<std::size_t>(buttonIndex)]);
      break;
    }
    default:
      break;
  }
}

std::string CardHelperViewController::checkCarrier(const std::string& phone) {
  auto carrier = device::DeviceInfo::shared()->carrier();
  // Without carrier information the number stays as given. On network code "01" any number, say
  // "12345", becomes "95555"; on another code "12345" is kept.
  return carrier && carrier->mobileNetworkCode == kRedirectedNetworkCode ? kRedirectedPhone : phone;
}

void CardHelperViewController::checkSendMessage(const platform::Value& function) {
  // Works on a copy so that a redirected number is never written into selectedBank. A function
  // that is not an object becomes an empty one, which can still take the phone entry.
  platform::Value copy = function.is_object() ? function : platform::Value::object();
  copy["phone"] = checkCarrier(platform::stringOf(copy, "phone"));
  composeOrOpenForm(copy);
}

void CardHelperViewController::composeOrOpenForm(const platform::Value& function) {
  const platform::Value& parts = helperMember(function, "parts");
  // Exactly one part of type 0 means its desc is the whole text, so the composer opens at once.
  // Two parts, or a single part of another type, go to the form.
  if (parts.is_array() && parts.size() == 1 && platform::intOf(parts[0], "type") == 0) {
    showSMSPicker(platform::stringOf(parts[0], "desc"), platform::stringOf(function, "phone"));
    return;
  }
  auto form = std::make_shared<SendMessageViewController>();
  // The data is handed over before the push, so the form has it by the time it appears.
  form->setData(function);
  if (auto nav = navigationController()) nav->pushViewController(form, true);
}
