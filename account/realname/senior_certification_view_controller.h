// Senior certification: the registered name, mobile number and identity
// number with a credit-card number read on the card reader, submitted as
// "VipCertificat". A user who has applied already ("vipCert" other than
// "0") sees the state the server keeps ("SeniorRealNameAuth") and cannot
// submit. The reader may report on its own thread; the screen handles its
// reports on the main thread. Main thread otherwise.
#pragma once

#include <memory>
#include <string>

#include "app/screens/orin_view_controller.h"
#include "platform/ui/alert.h"
#include "platform/ui/table_view.h"

class SeniorCertificationViewController : public OrinViewController,
                                          public ui::TableViewDataSource,
                                          public ui::TableViewDelegate,
                                          public ui::AlertViewDelegate {
 public:
  static constexpr std::size_t kLeastCardNumberLength = 10;

  // Built from the interface file "SeniorCertificationViewController".
  SeniorCertificationViewController();

  // True when the user has not applied yet ("vipCert" exactly "0"); fixed
  // when the screen loads.
  bool notAuthen = false;
  std::shared_ptr<ui::TableView> tableView;

  void viewDidLoad() override;

  // Sends "SeniorRealNameAuth".
  void requestSeniorInfo();
  // Checks the card number and sends "VipCertificat".
  void saveInfo();

  // The texts of the four rows as shown.
  std::string rowText(int row) const;

  int numberOfSectionsInTableView(ui::TableView& table) override;
  int tableViewNumberOfRowsInSection(ui::TableView& table, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView& table,
                                                                   const ui::IndexPath& path) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView& table, const ui::IndexPath& path) override;

  void requestFinished(const std::shared_ptr<net::Request>& request) override;
  void handelVipCertificat(const platform::Value& answer);
  void handelSeniorRealNameAuth(const platform::Value& answer);

  // An alert shown with this screen as delegate closes the screen.
  void alertViewDidDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

 private:
  // Reads the card number with the reader.
  void readCardNumber();
  void cardReadState(const std::shared_ptr<ui::ViewController>& swipe, const std::string& message, int state);
  void cardReadResult(const std::string& text, bool failed);
  void setCardNumber(const std::string& text);

  std::string cardNumber_;
};
