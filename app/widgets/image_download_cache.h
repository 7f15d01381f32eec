// Fills image views from picture addresses: the placeholder at once, the
// downloaded picture when it arrives. Each address is fetched once at a
// time and its picture kept in memory; pictures reach the views on the main
// thread. A failed download leaves the placeholder.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ui {
class Image;
class ImageView;
}  // namespace ui

class ImageDownloadCache : public std::enable_shared_from_this<ImageDownloadCache> {
 public:
  static std::shared_ptr<ImageDownloadCache> shared();

  // Main thread. The view shows `placeholder` (or the cached picture) now
  // and the picture of `url` once downloaded, unless it has since been asked
  // to show another address. An empty address only sets the placeholder.
  void setImageWithURL(const std::shared_ptr<ui::ImageView>& view, const std::string& url,
                       std::shared_ptr<const ui::Image> placeholder);

  // The picture kept for the address, if any.
  std::shared_ptr<const ui::Image> cachedImage(const std::string& url) const;
  // Addresses being downloaded now.
  std::size_t downloadsInFlight() const { return inFlight_.size(); }

 private:
  struct Wanted {
    std::weak_ptr<ui::ImageView> view;
    std::string url;
  };
  void start(const std::string& url);
  void finished(const std::string& url, std::shared_ptr<const ui::Image> image);

  std::map<std::string, std::shared_ptr<const ui::Image>> cache_;
  std::map<std::string, bool> inFlight_;
  std::map<const ui::ImageView*, Wanted> wanted_;
};
