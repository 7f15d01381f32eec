/*
 * Builds the drop-down from its interface file and hands out its field and button. The view kinds
 * are registered first, since the loader can create a JXSelectView only once its kind is known.
 */
#include "services/credit_cards/jx_select_view.h"

#include "app/widgets/jx_text_field.h"
#include "app/widgets/utils.h"
#include "platform/ui/controls.h"
#include "platform/ui/layout.h"
#include "platform/ui/view_controller.h"

void registerJXSelectViewKind() {
  ui::registerViewKind("JXSelectView", [](const platform::Value&) { return std::make_shared<JXSelectView>(); });
}

std::shared_ptr<JXSelectView> JXSelectView::fromLayout() {
  registerInterfaceKitViewKinds();
  registerJXSelectViewKind();
  // The file's nodes belong to the view itself, not to a screen.
  auto nobody = std::make_shared<ui::ViewController>();
  auto view = std::dynamic_pointer_cast<JXSelectView>(ui::loadInterfaceFile("JXSelectView", *nobody));
  if (!view) return nullptr;
  // A part that is missing or of another type leaves its pointer null, so callers must check it.
  view->textFiled = std::dynamic_pointer_cast<JXTextField>(view->viewNamed("textFiled"));
  view->button = std::dynamic_pointer_cast<ui::Button>(view->viewNamed("button"));
  return view;
}
