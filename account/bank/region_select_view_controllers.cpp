/*
 * Drives two choosers through one shared table screen. The base class reads the rows once, when
 * the view loads, through the virtual rows(), and sends a tapped row out through the virtual
 * deliver(). The province and city classes supply the list, the key of the name to show and the
 * kind of opener that takes the result. The city list depends on provinceId, which therefore has
 * to be set before the view loads.
 */
#include "account/bank/region_select_view_controllers.h"

#include "account/account_navigation.h"
#include "platform/foundation/value.h"
#include "platform/ui/label.h"
#include "server/global_info.h"

namespace {
constexpr const char* kRegionChooserCellId = "RegionSelectCell";
constexpr platform::TimeInterval kRegionChooserLeaveSeconds = 1.0;
}  // namespace

RegionSelectViewController::RegionSelectViewController(std::string nibName, std::string nameKey)
    : OrinViewController(std::move(nibName)), nameKey_(std::move(nameKey)) {
  declareOutlet("mainTable", mainTable);
}

void RegionSelectViewController::viewDidLoad() {
  OrinViewController::viewDidLoad();
  // rows() is pure virtual here, so it is called on load and not in the constructor, where the
  // derived override is not yet in effect.
  const platform::Value list = rows();
  // Anything but an array becomes an empty one, so the callbacks can use size() as the row count
  // and index by position.
  tableData = list.is_array() ? list : platform::Value::array();
  auto self = std::static_pointer_cast<RegionSelectViewController>(shared_from_this());
  mainTable->setDataSource(self);
  mainTable->setDelegate(self);
  mainTable->reloadData();
}

void RegionSelectViewController::viewDidUnload() {
  OrinViewController::viewDidUnload();
  mainTable.reset();
  tableData = platform::Value::array();
}

int RegionSelectViewController::tableViewNumberOfRowsInSection(ui::TableView&, int) {
  return static_cast<int>(tableData.size());
}

std::shared_ptr<ui::TableViewCell> RegionSelectViewController::tableViewCellForRowAtIndexPath(
    ui::TableView& table, const ui::IndexPath& indexPath) {
  auto cell = table.dequeueReusableCellWithIdentifier(kRegionChooserCellId);
  if (!cell) cell = std::make_shared<ui::TableViewCell>(ui::TableViewCellStyle::Default, kRegionChooserCellId);
  cell->setAccessoryType(ui::TableViewCellAccessoryType::None);
  if (indexPath.row < static_cast<int>(tableData.size()))
    cell->textLabel()->setText(platform::stringOf(tableData[static_cast<std::size_t>(indexPath.row)], nameKey_));
  return cell;
}

void RegionSelectViewController::tableViewDidSelectRowAtIndexPath(ui::TableView&, const ui::IndexPath& indexPath) {
  if (indexPath.row < 0 || indexPath.row >= static_cast<int>(tableData.size())) return;
  // deliver receives a reference into tableData, so an override has to copy the row before doing
  // anything that could change or free the table's data.
  deliver(tableData[static_cast<std::size_t>(indexPath.row)]);
}

ProvinceSelectViewController::ProvinceSelectViewController()
    : RegionSelectViewController("ProvinceSelectViewController", "provinceName") {}

void ProvinceSelectViewController::viewDidLoad() {
  setTitle("选择省份");
  RegionSelectViewController::viewDidLoad();
  initBackTitle(*this, "back");
}

platform::Value ProvinceSelectViewController::rows() const { return GlobalInfo::getProvinceList(); }

void ProvinceSelectViewController::deliver(const platform::Value& row) {
  // This copy outlives tableData, which may go while the opener handles the result or the chooser
  // is popped.
  const platform::Value province = row;
  returnChoiceToOpener<ProvinceSelectDelegate>(
      *this, [&province](ProvinceSelectDelegate& opener) { opener.setTheProvince(province); });
}

CitySelectViewController::CitySelectViewController()
    : RegionSelectViewController("CitySelectViewController", "cityName") {}

void CitySelectViewController::viewDidLoad() {
  setTitle("选择城市");
  RegionSelectViewController::viewDidLoad();
  initBackItemWithImageName(*this, "back5");
}

void CitySelectViewController::viewDidAppear(bool animated) {
  RegionSelectViewController::viewDidAppear(animated);
  // The check waits until the screen has appeared, so the message and the later pop act on a
  // screen the user can see.
  if (!provinceId.empty()) return;
  showErrorMsg("请选选择省份");
  // The callback works on the screen it is handed and captures nothing, so it keeps no pointer of
  // its own during the wait.
  performWhileOnStack(shared_from_this(), kRegionChooserLeaveSeconds,
                      [](ui::ViewController& screen) { static_cast<CitySelectViewController&>(screen).back(); });
}

void CitySelectViewController::back() {
  // Leaves without a result: setTheCity is not called, so the opener is told nothing.
  if (auto nav = navigationController()) nav->popViewController(true);
}

// Read during viewDidLoad; a provinceId set after that does not change the rows shown.
platform::Value CitySelectViewController::rows() const { return GlobalInfo::getCityList(provinceId); }

void CitySelectViewController::deliver(const platform::Value& row) {
  // Copied for the same reason as the province row: the reference points into this chooser's own
  // data.
  const platform::Value city = row;
  returnChoiceToOpener<CitySelectDelegate>(*this, [&city](CitySelectDelegate& opener) { opener.setTheCity(city); });
}
