/*
 * Shows a packaged web app inside a native screen. setMenuItem has to come before the view loads:
 * it finds the manifest for the menu entry, and viewDidLoad hands the manifest's entry path to a
 * new KzCDVViewController, whose view it places in its own. The navigation bar is hidden while
 * this screen shows and brought back when it disappears.
 */
#include "app/web/html5_view_controller.h"

#include "app/web/container_plugin.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/format.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"
#include "platform/ui/application.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/device.h"
#include "platform/ui/navigation_controller.h"

namespace {

bool version7OrLater() { return ui::Device::current().systemVersionNumber() > 6.99; }

}  // namespace

KzCDVViewController::KzCDVViewController() { registerContainerPlugins(pluginRegistry()); }

void KzCDVViewController::viewDidLoad() {
  web::WebAppViewController::viewDidLoad();
  if (version7OrLater()) {
    setEdgesForExtendedLayout(ui::kRectEdgeNone);
    setExtendedLayoutIncludesOpaqueBars(false);
  }
}

Html5ViewController::Html5ViewController() {
  declareAction("downloadBtnClick", &Html5ViewController::downloadBtnClick);
}

void Html5ViewController::setMenuItem(const platform::Value& item) {
  application = platform::stringOf(item, "application");
  std::string path =
      platform::pathJoin(platform::Bundle::main()->resourcePath(),
                         platform::format(ModelManifest::kManifestPathFormat, application));
  manifest = ModelManifest::manifestWithXmlFile(path);
}

void Html5ViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  setFor7();
  ui::Application::shared()->setStatusBarStyle(ui::StatusBarStyle::LightContent);
  // On the next turn, so that the bar stays hidden when the screen is
  // pushed with the bar shown.
  std::weak_ptr<ui::ViewController> weak = weak_from_this();
  // By the next turn the screen may be gone or off its navigation stack, so both pointers are
  // checked.
  platform::RunLoop::main()->perform([weak] {
    auto self = weak.lock();
    if (auto nav = self ? self->navigationController() : nullptr)
      nav->setNavigationBarHidden(true, false);
  });

  viewController = std::make_shared<KzCDVViewController>();
  // The back pointer is weak: this screen owns the container, and a strong one would keep both
  // alive.
  viewController->viewController = weak;
  // Set before the container's view is asked for below. Without a manifest no start page is set.
  if (manifest) viewController->setStartPage(manifest->fullEntryPath());

  auto host = view();
  auto container = viewController->view();
  if (version7OrLater()) {
    double statusBar = ui::Application::shared()->isStatusBarHidden() ? 0 : ui::kStatusBarHeight;
    // The container starts under the status bar and loses that height: with a bar of 20, a host
    // 568 high gives it 548. A hidden bar counts as 0, and the container fills the host.
    ui::Rect frame = host->frame();
    container->setFrame({0, statusBar, frame.width(), frame.height() - statusBar});
  } else {
    // Before iOS 7 a screen's view does not extend under the status bar, so no offset is needed.
    container->setFrame(host->bounds());
  }
  host->addSubview(container);
}

void Html5ViewController::viewWillDisappear(bool animated) {
  OrinViewController::viewWillDisappear(animated);
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, false);
}

void Html5ViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // The manifest stays: the view built again shows the same web app.
  viewController.reset();
}

void Html5ViewController::downloadBtnClick() {}

// Makes the screen available by its class name.
void registerHtml5Screens() { ui::registerScreen<Html5ViewController>("Html5ViewController"); }
