// Interface files: resources/layouts/<Name>.json describes a screen's view
// tree and connects outlets, actions and delegates to the screen object.
//
//   { "view": { "kind": "view", "frame": [0, 0, 320, 568],
//               "backgroundColor": "#EFEFF4",
//               "subviews": [
//                 { "kind": "textField", "outlet": "amountField", "frame": [10, 80, 300, 40],
//                   "placeholder": "请输入金额", "keyboardType": "decimalPad", "delegate": "owner" },
//                 { "kind": "button", "title": "下一步", "frame": [10, 140, 300, 44],
//                   "actions": { "touchUpInside": "nextStep" } } ] } }
//
// Common keys: kind, frame, tag, name, outlet (also names the view),
// hidden, alpha, backgroundColor ("#RRGGBB", "#RRGGBBAA", "clear" or
// "pattern:<image>"), cornerRadius, borderWidth, borderColor, clipsToBounds,
// userInteractionEnabled, contentMode, autoresizing (list of flexibleWidth,
// flexibleHeight, flexibleLeftMargin ...), actions (event name -> action),
// delegate / dataSource ("owner"), subviews. Each kind reads its own keys.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/foundation/value_fwd.h"

namespace ui {

class View;
class ViewController;
struct Color;

class InterfaceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Builds the view tree of resources/layouts/<name>.json for `owner`.
// Throws InterfaceError for a missing or malformed file, an unknown kind,
// or an outlet or action the owner does not declare.
std::shared_ptr<View> loadInterfaceFile(const std::string& name, ViewController& owner);
// The same from a parsed document (tests).
std::shared_ptr<View> loadInterface(const platform::Value& document, ViewController& owner,
                                    const std::string& fileName = "<memory>");

// A colour text of the interface files; nothing when malformed.
bool parseColor(const std::string& text, Color& out);

// Further view kinds (screens' own view classes, application widgets).
// The factory makes the view from its node; common keys and subviews are
// applied afterwards by the loader.
using ViewFactory = std::function<std::shared_ptr<View>(const platform::Value& node)>;
void registerViewKind(const std::string& kind, ViewFactory factory);

}  // namespace ui
