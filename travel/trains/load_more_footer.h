// The pull-up load-more footer of the train list and the train order
// history: a text and a spinner below the last row. Dragging past the end
// of the rows says "上拉加载更多...", then, 44 points past it, "松开即可加载...";
// letting go there starts a load-more ("加载中...", the rows lifted by the
// footer's height) that lasts until the screen ends it with the next answer
// or a failed transfer.
#pragma once

#include <functional>
#include <memory>

namespace ui {
class ActivityIndicatorView;
class Label;
class ScrollView;
class TableView;
class View;
}  // namespace ui

class LoadMoreFooter {
 public:
  // How far past the end of the rows a pull must go.
  static constexpr double kPullDistance = 44;
  static constexpr double kAnimationSeconds = 0.3;

  std::shared_ptr<ui::View> loadFooterView;
  std::shared_ptr<ui::Label> loadLabel;
  std::shared_ptr<ui::ActivityIndicatorView> loaderSpinner;
  // A load-more is under way.
  bool isLoadLoading = false;
  // The user drags the table while no load-more runs.
  bool isDragging = false;

  // Puts the footer under the rows of `table` (`width` wide), unless it is
  // there already.
  void addPullToLoadFooter(ui::TableView& table, double width);
  // Takes the footer out of the table and forgets it.
  void removeAndForget();
  // Takes the footer out of the table; building the last row puts it back
  // while more rows remain.
  void takeOut();

  // The screen's scroll-view delegate hands these over.
  void willBeginDragging();
  void didScroll(ui::ScrollView& table);
  // Whether the drag ended far enough past the rows for a load-more (and
  // none runs).
  bool didEndDragging(ui::ScrollView& table);

  // Starts the load-more look; `request` then asks for the next page.
  void start(const std::shared_ptr<ui::ScrollView>& table, const std::function<void()>& request);
  // Ends it: the rows come back down and the footer reads "上拉加载更多...".
  void end(const std::shared_ptr<ui::ScrollView>& table);
};
