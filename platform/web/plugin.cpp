/*
 * Runs a page's command by looking up its method name among the plug-in's actions, and sends
 * results back as scripts evaluated in the page. Plugin::execute reports only whether an action
 * was found; the action answers by itself through sendPluginResult. The container must call attach
 * first, since writeJavascript drops the script while no web view is linked.
 */
#include "platform/web/plugin.h"

#include "platform/foundation/log.h"
#include "platform/foundation/thread.h"
#include "platform/ui/web_view.h"
#include "platform/web/bridge.h"
#include "platform/web/web_app_view_controller.h"

namespace web {

// Anything but an array is replaced by an empty one, so argumentAt can index by position.
InvokedUrlCommand::InvokedUrlCommand(std::string callbackId, std::string className,
                                     std::string methodName, platform::Value arguments)
    : callbackId_(std::move(callbackId)),
      className_(std::move(className)),
      methodName_(std::move(methodName)),
      arguments_(arguments.is_array() ? std::move(arguments) : platform::Value::array()) {}

const platform::Value& InvokedUrlCommand::argumentAt(std::size_t index) const {
  // Static because a reference is returned, which must outlive the call.
  static const platform::Value none;
  return index < arguments_.size() ? arguments_[index] : none;
}

PluginResult PluginResult::ok(platform::Value message) {
  return PluginResult{CommandStatus::Ok, std::move(message)};
}

PluginResult PluginResult::error(platform::Value message) {
  return PluginResult{CommandStatus::Error, std::move(message)};
}

bool Plugin::execute(const InvokedUrlCommand& command) {
  auto it = actions_.find(command.methodName());
  if (it == actions_.end()) return false;
  // A copy: the action may declare further actions.
  Action action = it->second;
  action(command);
  return true;
}

void Plugin::sendPluginResult(const PluginResult& result, const std::string& callbackId) {
  writeJavascript(callbackScript(callbackId, result.status == CommandStatus::Ok, result.message));
}

void Plugin::writeJavascript(const std::string& script) {
  // The task holds copies and a weak pointer, not the plug-in itself, so it may run after the
  // plug-in or the page is gone.
  std::weak_ptr<ui::WebView> weak = webView_;
  auto run = [weak, script] {
    if (auto view = weak.lock()) view->evaluateJavaScript(script);
  };
  if (platform::RunLoop::isMainThread())
    run();
  else
    platform::performOnMain(std::move(run));
}

void Plugin::runInBackground(platform::Task task) {
  platform::ConcurrentQueue::global()->dispatch(std::move(task));
}

void Plugin::attach(const std::shared_ptr<WebAppViewController>& controller,
                    const std::shared_ptr<ui::WebView>& webView) {
  viewController_ = controller;
  webView_ = webView;
}

void Plugin::registerAction(const std::string& name, Action action) {
  // Declaring a name again replaces its earlier action.
  actions_[name] = std::move(action);
}

void Plugin::registerNoOpActions(std::initializer_list<const char*> names) {
  // The empty action makes execute return true, so the container sends no "Unknown action" error
  // for these names.
  for (const char* name : names) actions_[name] = [](const InvokedUrlCommand&) {};
}

void PluginRegistry::add(const std::string& service, Factory factory) {
  factories_[service] = std::move(factory);
}

// No instance is kept here; WebAppViewController::getCommandInstance stores the one it gets.
std::shared_ptr<Plugin> PluginRegistry::make(const std::string& service) const {
  auto it = factories_.find(service);
  return it == factories_.end() ? nullptr : it->second();
}

}  // namespace web
