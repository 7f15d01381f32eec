// Html5ViewController: the screen that hosts one web app of the resources.
// The launcher hands it the menu item; the item's "application" names the
// web app's descriptor www/apps/<application>/Manifest.xml, whose folder
// and entry give the page the container (KzCDVViewController) starts with.
// The container fills the screen below the status bar; the navigation bar
// is hidden while the screen is shown.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "app/shell/menu_item.h"
#include "app/web/model_manifest.h"
#include "platform/web/web_app_view_controller.h"

// The application's web-app container: the plug-ins of the application,
// and content that does not extend under the bars.
class KzCDVViewController : public web::WebAppViewController {
 public:
  KzCDVViewController();
  // The host screen (not owned).
  std::weak_ptr<ui::ViewController> viewController;
  void viewDidLoad() override;
};

class Html5ViewController : public OrinViewController, public MenuItemReceiver {
 public:
  Html5ViewController();

  // The web app's descriptor; empty when it is missing or malformed.
  std::shared_ptr<ModelManifest> manifest;
  // The web app's name from the menu item.
  std::string application;
  // The container, made when the view loads.
  std::shared_ptr<KzCDVViewController> viewController;

  // Takes the item's "application" and reads its descriptor.
  void setMenuItem(const platform::Value& item) override;

  void viewDidLoad() override;
  void viewWillDisappear(bool animated) override;
  void viewDidUnload() override;

  // The download button's action: nothing.
  void downloadBtnClick();
};

// Registers Html5ViewController to be opened by name.
void registerHtml5Screens();
