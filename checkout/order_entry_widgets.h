// What the order-entry screens share: the red next button, the bottom list
// picker over a screen, and the signed-in user's number.
#pragma once

#include <memory>
#include <string>

class CustomPickerViewDelegate;
class PickerShadowView;
namespace ui {
class Button;
class View;
}  // namespace ui

// Background of red 230, green 66, blue 57 and corners of 2 points.
void styleNextButton(ui::Button& button);

// Ends editing in `view`, makes the list picker over its bounds on first use
// (kept in `picker`, the delegate given), and slides it up.
void showListPicker(ui::View& view, std::shared_ptr<PickerShadowView>& picker,
                    std::weak_ptr<CustomPickerViewDelegate> delegate);

// The signed-in user's mobile number; empty when nobody is signed in.
std::string signedInMobileNo();
