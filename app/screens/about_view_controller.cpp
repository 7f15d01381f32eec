/*
 * Fills the version screen from the bundle and from the agent record, with the edition's settings
 * standing in for keys the record lacks. The download address is turned into a QR picture by a
 * short-lived NVQRView. The file also registers this screen and the other information screens
 * under the names they are opened by.
 */
#include "app/screens/about_view_controller.h"

#include "app/device/nv_qr_view.h"
#include "app/screens/example_view_controller.h"
#include "app/screens/guide_view_controller.h"
#include "app/screens/search_history_view_controller.h"
#include "app/screens/signin_pop_view_controller.h"
#include "app/shell/oem.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/value.h"
#include "platform/ui/class_registry.h"
#include "platform/ui/image_view.h"
#include "platform/ui/label.h"
#include "server/models/model_agent.h"

using platform::Value;

namespace {

// The agent record's value when the record has the key (null included),
// else the edition's.
Value agentOrEdition(const Value& agent, const char* agentKey, const char* editionKey) {
  if (const Value* v = platform::member(agent, agentKey)) return *v;
  return OEM::valueFor(editionKey);
}

}  // namespace

AboutViewController::AboutViewController() : OrinViewController("AboutViewController") {
  // The names tie the fields to views of the interface file. A field may stay null, which is why
  // each use below tests it.
  declareOutlet("versionLabel", versionLabel);
  declareOutlet("companyLabel", companyLabel);
  declareOutlet("qrImageView", qrImageView);
}

void AboutViewController::viewDidLoad() {
  setTitle("版本信息");
  OrinViewController::viewDidLoad();
  initBackTitle(*this, "back");
  setFor7();

  if (versionLabel) {
    versionLabel->setText(
        platform::asString(platform::Bundle::main()->infoValue("CFBundleVersion")));
  }

  const Value agent = ModelAgent::getAgentInfo();
  const Value company = agentOrEdition(agent, "fullName", "company");
  if (companyLabel)
    companyLabel->setText(company.is_null() ? std::string() : platform::asString(company));

  const Value address = agentOrEdition(agent, "dwnAddr", "download_url");
  // The type test must come before the string is taken by reference. This return skips the rest of
  // the method, so work that does not depend on the address belongs above it.
  if (!address.is_string() || address.get_ref<const std::string&>().empty()) return;
  // The view serves only as an encoder and is gone after this statement; the returned image is
  // shared and outlives it.
  auto image = NVQRView::create()->getQRImage(address.get<std::string>());
  if (image && qrImageView) qrImageView->setImage(image);
}

void AboutViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  // The outlets own their views, so they are released here to let the unloaded views go.
  versionLabel.reset();
  companyLabel.reset();
  qrImageView.reset();
}

void registerInformationScreens() {
  ui::registerScreen<AboutViewController>("AboutViewController");
  ui::registerScreen<ExampleViewController>("ExampleViewController");
  ui::registerScreen<GuideViewController>("GuideViewController");
  ui::registerScreen<SearchHistoryViewController>("SearchHistoryViewController");
  ui::registerScreen<SigninPopViewController>("SigninPopViewController");
}
