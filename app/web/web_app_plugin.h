// A plug-in of the web-app container seen from the shell: it can hand a
// script back to its page. The shell keeps the plug-in that waits for a
// payment's result (OrinAppDelegate's cdvPlugin) and answers it through this.
#pragma once

#include <string>

class WebAppPlugin {
 public:
  virtual ~WebAppPlugin() = default;
  // Evaluates `script` in the plug-in's page ("successOrder();").
  virtual void writeJavascript(const std::string& script) = 0;
};
