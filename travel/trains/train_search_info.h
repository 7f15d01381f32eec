// The criteria and paging of one train search. A search form fills it
// before each search and lends it to the train list, which pages and moves
// day by day with it; both hold the same object, so the day and page the
// list leaves in it are the form's too. Texts are empty until written.
#pragma once

#include <optional>
#include <string>

#include "platform/foundation/clock.h"

class TrainSearchInfo {
 public:
  // Departure and arrival station names.
  const std::string& outCity() const { return outCity_; }
  void setOutCity(std::string v) { outCity_ = std::move(v); }
  const std::string& arrCity() const { return arrCity_; }
  void setArrCity(std::string v) { arrCity_ = std::move(v); }
  // The travel day as sent ("yyyy-MM-dd") and as an instant.
  const std::string& outDateStr() const { return outDateStr_; }
  void setOutDateStr(std::string v) { outDateStr_ = std::move(v); }
  std::optional<platform::TimeInterval> outDate() const { return outDate_; }
  void setOutDate(std::optional<platform::TimeInterval> v) { outDate_ = v; }
  // "G|D" (all), "G" or "D".
  const std::string& trainType() const { return trainType_; }
  void setTrainType(std::string v) { trainType_ = std::move(v); }
  // The band sent when the travel day is today, and the band as chosen,
  // sent on other days.
  const std::string& outTime() const { return outTime_; }
  void setOutTime(std::string v) { outTime_ = std::move(v); }
  const std::string& outTimeOriginal() const { return outTimeOriginal_; }
  void setOutTimeOriginal(std::string v) { outTimeOriginal_ = std::move(v); }
  // Paging as the last answer gave it, in decimal text: the page (raised
  // by the list before it asks for more), the trains of all pages, the
  // page size.
  const std::string& currentPage() const { return currentPage_; }
  void setCurrentPage(std::string v) { currentPage_ = std::move(v); }
  const std::string& totalSize() const { return totalSize_; }
  void setTotalSize(std::string v) { totalSize_ = std::move(v); }
  const std::string& pageSize() const { return pageSize_; }
  void setPageSize(std::string v) { pageSize_ = std::move(v); }

 private:
  std::string outCity_;
  std::string arrCity_;
  std::string outDateStr_;
  std::optional<platform::TimeInterval> outDate_;
  std::string trainType_;
  std::string outTime_;
  std::string outTimeOriginal_;
  std::string currentPage_;
  std::string totalSize_;
  std::string pageSize_;
};
