// The tables of the train screens that show one record a section (trains,
// train orders, passengers): 8 points above the first section and 1 above
// each other one, a clear strip as the header, 6 points below each.
#pragma once

#include <memory>

namespace ui {
class View;
}  // namespace ui

namespace record_sections {

inline constexpr double kFooterHeight = 6;

double headerHeight(int section);
// A clear strip of 320 x 1 points.
std::shared_ptr<ui::View> headerView();

}  // namespace record_sections
