// Plug-ins of the web-app container: the command a page sends, the result
// a plug-in gives back, and the plug-in base class with its actions.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "platform/foundation/run_loop.h"
#include "platform/foundation/value.h"

namespace ui {
class WebView;
}

namespace web {

class WebAppViewController;

// One call of a page: which action of which plug-in, its arguments (the
// values of the page's argument array) and the callback to answer.
class InvokedUrlCommand {
 public:
  InvokedUrlCommand(std::string callbackId, std::string className, std::string methodName,
                    platform::Value arguments);

  const std::string& callbackId() const { return callbackId_; }
  const std::string& className() const { return className_; }
  const std::string& methodName() const { return methodName_; }
  const platform::Value& arguments() const { return arguments_; }
  // The argument at `index`, or null when there is none.
  const platform::Value& argumentAt(std::size_t index) const;

 private:
  std::string callbackId_;
  std::string className_;
  std::string methodName_;
  platform::Value arguments_;
};

enum class CommandStatus { Ok, Error };

// What a plug-in answers a callback: a status and a message, which is a
// dictionary (a JSON object in the page), a text, or any other value.
struct PluginResult {
  CommandStatus status = CommandStatus::Ok;
  platform::Value message;

  static PluginResult ok(platform::Value message);
  static PluginResult error(platform::Value message);
};

// The base of every plug-in. The container makes one instance per plug-in
// and web view, attaches it, runs pluginInitialize once, and calls its
// actions by name on the main thread.
class Plugin : public std::enable_shared_from_this<Plugin> {
 public:
  using Action = std::function<void(const InvokedUrlCommand&)>;

  Plugin() = default;
  virtual ~Plugin() = default;
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Run once after the plug-in is made and attached.
  virtual void pluginInitialize() {}

  bool hasAction(const std::string& name) const { return actions_.count(name) != 0; }
  // Runs the command's action; false when the plug-in has no such action.
  bool execute(const InvokedUrlCommand& command);

  // Sends a result to the page's callback; from any thread (the script is
  // evaluated on the main run loop).
  void sendPluginResult(const PluginResult& result, const std::string& callbackId);
  // Evaluates a script in the plug-in's page; from any thread. Nothing
  // happens when the page is gone.
  virtual void writeJavascript(const std::string& script);
  // Runs the task on a background worker.
  void runInBackground(platform::Task task);

  // The container and its web view (read on the main thread).
  std::shared_ptr<WebAppViewController> viewController() const { return viewController_.lock(); }
  std::shared_ptr<ui::WebView> webView() const { return webView_.lock(); }

  // For the container: links the plug-in to it before first use.
  void attach(const std::shared_ptr<WebAppViewController>& controller,
              const std::shared_ptr<ui::WebView>& webView);

 protected:
  // Declares an action the page may call.
  void registerAction(const std::string& name, Action action);
  template <class P>
  void registerAction(const std::string& name, void (P::*method)(const InvokedUrlCommand&)) {
    registerAction(
        name, [this, method](const InvokedUrlCommand& c) { (static_cast<P*>(this)->*method)(c); });
  }
  // Declares actions that do nothing and answer nothing.
  void registerNoOpActions(std::initializer_list<const char*> names);

 private:
  std::map<std::string, Action> actions_;
  std::weak_ptr<WebAppViewController> viewController_;
  std::weak_ptr<ui::WebView> webView_;
};

// The plug-ins a container offers, by service name.
class PluginRegistry {
 public:
  using Factory = std::function<std::shared_ptr<Plugin>()>;

  void add(const std::string& service, Factory factory);
  template <class P>
  void add(const std::string& service) {
    add(service, [] { return std::make_shared<P>(); });
  }
  bool contains(const std::string& service) const { return factories_.count(service) != 0; }
  // A new instance of the service's plug-in, or nothing for an unknown name.
  std::shared_ptr<Plugin> make(const std::string& service) const;

 private:
  std::map<std::string, Factory> factories_;
};

}  // namespace web
