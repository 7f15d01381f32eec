// ModelAgent: the agent (distributor) information of the application's
// edition, fetched once per launch from the news platform and kept, as the
// last good answer, in the user default "AgentInfo". The about and contact
// pages read it.
#pragma once

#include <string>

#include "platform/foundation/value_fwd.h"

class ModelAgent {
 public:
  ModelAgent() = delete;

  // The path of the agent information on the news platform.
  static constexpr const char* kAgentInfoPath = "/newsManagePlatform/QKShowAgentInfo2App";

  // Configuration, set at start-up before newAgentInfo(): the news
  // platform's base address ("http://host:7005") and the edition name
  // sent as `appuser` (the edition file's englishName). Each read and
  // write is locked.
  static std::string newsBaseUrl();
  static void setNewsBaseUrl(const std::string& url);
  static std::string appUser();
  static void setAppUser(const std::string& user);
  // The base address of the news platform's web pages ("http://host:port");
  // empty (the default) means the news platform's host with each page's
  // own port. Each read and write is locked.
  static std::string newsPagesBaseUrl();
  static void setNewsPagesBaseUrl(const std::string& url);

  // Asks the news platform for the edition's agent record, sending the
  // stored record's version, and stores the record of a successful answer.
  // Failures change nothing and show nothing.
  static void newAgentInfo();

  // Stores the record under "AgentInfo" and writes the user defaults out;
  // anything but a dictionary (a missing record among it) changes nothing.
  static void setAgentInfo(const platform::Value& info);
  // The stored record, or an empty dictionary.
  static platform::Value getAgentInfo();
  // The stored record's `verState`, or "0.0.0" when there is none.
  static std::string getAgentInfoVersion();
};
