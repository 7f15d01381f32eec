/*
 * Insets the text of a text field and makes the app's input fields creatable from interface files.
 * registerInputFieldViewKinds ties each kind name to a function that builds the field; only the
 * kinds built through makeNumberField read settings from their node.
 */
#include "app/widgets/custom_text_field.h"

#include <mutex>

#include "app/widgets/jx_text_field.h"
#include "app/widgets/long_number_field.h"
#include "app/widgets/money_text_field.h"
#include "app/widgets/number_text_field.h"
#include "platform/foundation/value.h"
#include "platform/ui/layout.h"

CustomTextField::CustomTextField() = default;

CustomTextField::CustomTextField(ui::Rect frame) : ui::TextField(frame) {}

ui::Rect CustomTextField::textRectForBounds(ui::Rect bounds) const {
  // Shifting x by 5 and taking 10 off the width leaves 5 points free on each side: a width of 100
  // puts text from 5 to 95.
  return {bounds.x() + 5, bounds.y(), bounds.width() - 10, bounds.height()};
}

ui::Rect CustomTextField::editingRectForBounds(ui::Rect bounds) const {
  return textRectForBounds(bounds);
}

namespace {

template <class Field>
std::shared_ptr<ui::View> makeNumberField(const platform::Value& node) {
  auto field = std::make_shared<Field>();
  // A key that is absent leaves the field with the limit it was constructed with.
  if (platform::has(node, "maxNumber")) field->setMaxNumber(platform::stringOf(node, "maxNumber"));
  if (platform::has(node, "minNumber")) field->setMinNumber(platform::stringOf(node, "minNumber"));
  return field;
}

}  // namespace

void registerInputFieldViewKinds() {
  static std::once_flag once;
  // Repeated calls, also from several threads, register the kinds once.
  std::call_once(once, [] {
    ui::registerViewKind("CustomTextField", [](const platform::Value&) {
      return std::make_shared<CustomTextField>();
    });
    ui::registerViewKind("NumberTextField", makeNumberField<NumberTextField>);
    ui::registerViewKind("MoneyTextField", makeNumberField<MoneyTextField>);
    ui::registerViewKind("LongNumberField", [](const platform::Value&) {
      return std::make_shared<LongNumberField>();
    });
    ui::registerViewKind("JXTextField",
                         [](const platform::Value&) { return std::make_shared<JXTextField>(); });
  });
}
