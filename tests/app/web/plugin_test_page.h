// A page of the application's web-app container for the plug-in tests: the
// container with every plug-in of the application, its start page shown,
// calls made as the page-side library makes them, and the results read
// back from the scripts the web view evaluated.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/web/html5_view_controller.h"
#include "platform/foundation/bundle.h"
#include "platform/foundation/paths.h"
#include "platform/foundation/test_environment.h"
#include "platform/foundation/value.h"
#include "platform/ui/web_view.h"
#include "platform/web/bridge.h"

class PluginTestPage {
 public:
  struct Result {
    std::string callbackId;
    bool success = false;
    platform::Value message;
  };

  explicit PluginTestPage(platform::TestEnvironment& env, std::string startPage = {})
      : env_(env), container(std::make_shared<KzCDVViewController>()) {
    container->setStartPage(std::move(startPage));
    container->view();
    env_.runUntilIdle();
  }
  // The page of a container already on screen (a hosting screen's).
  PluginTestPage(platform::TestEnvironment& env, std::shared_ptr<KzCDVViewController> shown)
      : env_(env), container(std::move(shown)) {}

  std::shared_ptr<ui::WebView> web() const { return container->webView(); }

  // The page calls `service`.`action` with `args`; answers the callback id.
  std::string call(const std::string& service, const std::string& action,
                   const platform::Value& args = platform::Value::array()) {
    std::string id = service + std::to_string(++calls_);
    web::BridgeCall c{service, action, id, args};
    web()->simulateNavigation(c.url(), ui::NavigationType::Other, false);
    return id;
  }

  const std::vector<std::string>& scripts() const { return web()->evaluatedScripts(); }

  // The results delivered so far, read from the evaluated scripts.
  std::vector<Result> results() const {
    std::vector<Result> out;
    const std::string prefix = "orin.callbackFromNative(";
    for (const std::string& s : scripts()) {
      if (s.rfind(prefix, 0) != 0 || s.size() < prefix.size() + 2) continue;
      auto parts =
          platform::parseJson("[" + s.substr(prefix.size(), s.size() - prefix.size() - 2) + "]");
      if (!parts || parts->size() != 3) continue;
      out.push_back({(*parts)[0].get<std::string>(), (*parts)[1].get<bool>(), (*parts)[2]});
    }
    return out;
  }
  // The one result for the callback, if any.
  std::optional<Result> resultFor(const std::string& callbackId) const {
    std::optional<Result> found;
    for (auto& r : results()) {
      if (r.callbackId != callbackId) continue;
      if (found) return std::nullopt;  // more than one: not a result
      found = r;
    }
    return found;
  }

  // Runs the page-side library (and `modules` of www/) in Node.js with a
  // document that records the frames, then `script`; answers its output.
  std::string runNode(const std::string& script, const std::vector<std::string>& modules = {}) {
    const std::string www = platform::Bundle::main()->resourcePath() + "/www/";
    std::string page =
        "var sent = [];\n"
        "globalThis.document = { createElement: function () { return { style: {} }; },\n"
        "  body: { appendChild: function (f) { sent.push(f.src); } } };\n" +
        platform::readFile(www + "orin-bridge.js").value_or("") + "\n";
    for (const auto& m : modules) page += platform::readFile(www + m).value_or("") + "\n";
    page += script + "\n";
    std::string file =
        platform::pathJoin(env_.dataRoot(), "node" + std::to_string(++calls_) + ".js");
    platform::writeFileAtomically(file, page);
    std::string out;
    if (FILE* p = popen(("node '" + file + "' 2>&1").c_str(), "r")) {
      char buffer[4096];
      std::size_t n;
      while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
      pclose(p);
    }
    return out;
  }

 private:
  platform::TestEnvironment& env_;
  int calls_ = 0;

 public:
  std::shared_ptr<KzCDVViewController> container;
};
