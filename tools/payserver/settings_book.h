// The book of the bank's settings, kept in memory for the life of the
// process and changed by the operator (control.h) and at start (main.cpp):
// the version the applications are told to update to, and the outside
// parties of the payments without a card reader. Safe to call from the
// request threads at once.
#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace payserver {

// What "ClientUpdate2" announces: the newest version of the application,
// where to get it, its release notes (one line each) and whether the
// update is compulsory ("y").
struct ClientUpdate {
  std::string version = "2.1.0";
  std::string updateUrl = "http://www.orinpay.example/download";
  std::string must = "n";
  std::vector<std::string> notes = {"1. 新增余额支付短信验证", "2. 优化扫码付款体验",
                                    "3. 修复已知问题"};
};

// The outside parties of the payments without a card reader: the host of
// the bank's card-not-present pages, the bank step that refuses (the action
// "NoCardPay" or "NoCardNC0002"; empty: none), and the address the server's
// own pictures are served under ("https://127.0.0.1:PORT").
struct RemotePaySettings {
  std::string bankHost = "pay.bank.example";
  std::string bankRefuses;
  std::string pictureBase;
};

class SettingsBook {
 public:
  ClientUpdate clientUpdate() const;
  void setClientUpdate(ClientUpdate update);

  RemotePaySettings remotePaySettings() const;
  void setRemotePaySettings(RemotePaySettings settings);

 private:
  mutable std::mutex mutex_;
  ClientUpdate clientUpdate_;
  RemotePaySettings remotePaySettings_;
};

}  // namespace payserver
