// Handle tables of the graphics layer: windows, regions, device contexts and pictures are named
// by 32-bit numbers that are never handed out twice, so a stale handle can never reach an object
// that was created later.
#pragma once

#include <QImage>

#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

namespace platform::gdi::detail {

// One counter for every kind of handle: a region handle can never be mistaken for a DC or a
// window, and a handle is not reused once its object is gone. 0 is never returned.
std::int32_t NextHandle();

template <class T>
class HandleTable {
 public:
  std::int32_t Insert(T value) {
    const std::int32_t h = NextHandle();
    std::lock_guard lock(mutex_);
    entries_.emplace(h, std::move(value));
    return h;
  }
  std::optional<T> Get(std::int32_t h) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
  }
  bool Contains(std::int32_t h) const {
    std::lock_guard lock(mutex_);
    return entries_.count(h) != 0;
  }
  // Calls fn(T&) under the lock; false when there is no such handle.
  template <class Fn>
  bool Update(std::int32_t h, Fn&& fn) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end()) return false;
    fn(it->second);
    return true;
  }
  std::optional<T> Take(std::int32_t h) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end()) return std::nullopt;
    T v = std::move(it->second);
    entries_.erase(it);
    return v;
  }
  // Removes the entry only when pred(const T&) holds; true when it was removed.
  template <class Pred>
  bool TakeIf(std::int32_t h, Pred&& pred) {
    std::lock_guard lock(mutex_);
    auto it = entries_.find(h);
    if (it == entries_.end() || !pred(it->second)) return false;
    entries_.erase(it);
    return true;
  }
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return entries_.size();
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::int32_t, T> entries_;
};

// Picture handles live here rather than with the picture class so that the shell can turn an icon
// handle into pixels without depending on the component layer. A picture registers its image for
// its whole life; the image must stay valid until it unregisters.
std::int32_t RegisterPicture(const QImage* image, void* owner);
void UnregisterPicture(std::int32_t h);
std::optional<QImage> ImageOfPictureHandle(std::int32_t h);   // a copy
void* OwnerOfPictureHandle(std::int32_t h);                   // nullptr for no picture
bool IsPictureHandle(std::int32_t h);

}  // namespace platform::gdi::detail
