/*
 * Tracks a pull past the last row and shows its progress in a footer view. The drag calls set
 * isDragging and the label; when didEndDragging returns true, the caller is to call start, and
 * later end. isLoadLoading, set between those two, keeps a second load from starting.
 */
#include "travel/trains/load_more_footer.h"

#include "platform/ui/animation.h"
#include "platform/ui/controls.h"
#include "platform/ui/font.h"
#include "platform/ui/label.h"
#include "platform/ui/table_view.h"

namespace {

constexpr const char* kPullUpText = "上拉加载更多...";
constexpr const char* kReleaseText = "松开即可加载...";
constexpr const char* kLoadingText = "加载中...";

// How far the visible area reaches past the end of the rows.
double pastTheRows(const ui::ScrollView& table) {
  // Offset 560 plus height 400 minus content 900 gives 60 points; the result is negative while
  // rows remain below the visible area.
  return table.contentOffset().y + table.frame().height() - table.contentSize().height;
}

}  // namespace

void LoadMoreFooter::addPullToLoadFooter(ui::TableView& table, double width) {
  // A footer that was taken out has no superview, so a new one is built at the current content
  // height.
  if (loadFooterView && loadFooterView->superview().get() == &table) return;
  loadFooterView = std::make_shared<ui::View>(
      ui::Rect{0, table.contentSize().height - 5, width, table.bounds().height()});
  loadFooterView->setAutoresizingMask(ui::kFlexibleWidth);
  loadLabel = std::make_shared<ui::Label>(ui::Rect{0, 0, 320, 44});
  loadLabel->setBackgroundColor(ui::Color::clear());
  loadLabel->setFont(ui::Font::system(13));
  loadLabel->setTextAlignment(ui::TextAlignment::Center);
  loaderSpinner = std::make_shared<ui::ActivityIndicatorView>(ui::ActivityIndicatorStyle::Gray);
  loaderSpinner->setFrame({20, 12, 20, 20});
  loaderSpinner->setHidesWhenStopped(true);
  loadFooterView->addSubview(loadLabel);
  loadFooterView->addSubview(loaderSpinner);
  table.addSubview(loadFooterView);
}

void LoadMoreFooter::removeAndForget() {
  takeOut();
  loadFooterView.reset();
}

void LoadMoreFooter::takeOut() {
  if (loadFooterView) loadFooterView->removeFromSuperview();
}

void LoadMoreFooter::willBeginDragging() {
  // A drag begun during a load doesn't count, so didScroll leaves the loading text alone.
  if (!isLoadLoading) isDragging = true;
}

void LoadMoreFooter::didScroll(ui::ScrollView& table) {
  if (!isDragging || pastTheRows(table) <= 0 || !loadLabel) return;
  // The animation gets its own copy of the pointer, so the label outlives a footer replaced
  // meanwhile.
  auto label = loadLabel;
  const bool farEnough = pastTheRows(table) > kPullDistance;
  ui::animate(kAnimationSeconds,
              [label, farEnough] { label->setText(farEnough ? kReleaseText : kPullUpText); });
}

bool LoadMoreFooter::didEndDragging(ui::ScrollView& table) {
  isDragging = false;
  return !isLoadLoading && pastTheRows(table) >= kPullDistance;
}

void LoadMoreFooter::start(const std::shared_ptr<ui::ScrollView>& table,
                           const std::function<void()>& request) {
  // Set before the request runs, so that a request ending at once can clear it through end.
  isLoadLoading = true;
  auto label = loadLabel;
  auto spinner = loaderSpinner;
  ui::animate(kAnimationSeconds, [table, label, spinner] {
    // Only the bottom inset changes; it holds the rows up by the footer's 44 points.
    ui::EdgeInsets insets = table->contentInset();
    insets.bottom = kPullDistance;
    table->setContentInset(insets);
    if (label) label->setText(kLoadingText);
    if (spinner) spinner->startAnimating();
  });
  request();
}

void LoadMoreFooter::end(const std::shared_ptr<ui::ScrollView>& table) {
  isLoadLoading = false;
  auto label = loadLabel;
  auto spinner = loaderSpinner;
  ui::animate(
      kAnimationSeconds, [table] { table->setContentInset({}); },
      [label, spinner](bool) {
        // Runs after the animation, so the loading look lasts until the rows are back down.
        if (label) label->setText(kPullUpText);
        if (spinner) spinner->stopAnimating();
      });
}
