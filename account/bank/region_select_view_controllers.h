// The province chooser "选择省份" and the city chooser "选择城市" over the
// shipped province and city list (GlobalInfo); a tapped row goes to the
// screen below (setTheProvince / setTheCity).
#pragma once

#include <memory>
#include <string>

#include "account/bank/chooser_delegates.h"
#include "app/screens/orin_view_controller.h"
#include "platform/ui/table_view.h"

// What both choosers share: a list of rows named by one key, read when the
// view loads.
class RegionSelectViewController : public OrinViewController,
                                   public ui::TableViewDataSource,
                                   public ui::TableViewDelegate {
 public:
  RegionSelectViewController(std::string nibName, std::string nameKey);

  std::shared_ptr<ui::TableView> mainTable;
  platform::Value tableData = platform::Value::array();

  void viewDidLoad() override;
  void viewDidUnload() override;

  int tableViewNumberOfRowsInSection(ui::TableView&, int section) override;
  std::shared_ptr<ui::TableViewCell> tableViewCellForRowAtIndexPath(ui::TableView&,
                                                                    const ui::IndexPath&) override;
  void tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath&) override;

 protected:
  // The rows to show (none for a null list).
  virtual platform::Value rows() const = 0;
  virtual void deliver(const platform::Value& row) = 0;

 private:
  std::string nameKey_;
};

class ProvinceSelectViewController : public RegionSelectViewController {
 public:
  ProvinceSelectViewController();
  std::weak_ptr<ProvinceSelectDelegate> delegate;
  void viewDidLoad() override;

 protected:
  platform::Value rows() const override;
  void deliver(const platform::Value& row) override;
};

// Without a province it says "请选选择省份" and goes back 1.0 s later.
class CitySelectViewController : public RegionSelectViewController, public ChooserScope {
 public:
  CitySelectViewController();
  std::weak_ptr<CitySelectDelegate> delegate;
  // The `provinceCode` whose cities show.
  std::string provinceId;
  void setProvinceId(const std::string& code) override { provinceId = code; }
  void viewDidLoad() override;
  void viewDidAppear(bool animated) override;
  // Pops, animated.
  void back();

 protected:
  platform::Value rows() const override;
  void deliver(const platform::Value& row) override;
};
