// The shared handle counter and the picture handle table.
#include "handle_table.h"

#include <atomic>

namespace platform::gdi::detail {

std::int32_t NextHandle() {
  // Start well away from small numbers so that a count or an index passed where a handle belongs
  // does not silently hit a live object.
  static std::atomic<std::int32_t> next{0x1000};
  return next.fetch_add(1, std::memory_order_relaxed);
}

namespace {
struct PictureEntry {
  const QImage* image;
  void* owner;
};
// Never destroyed: pictures may be released from static destructors after this would be gone.
HandleTable<PictureEntry>& Pictures() {
  static auto* t = new HandleTable<PictureEntry>;
  return *t;
}
}  // namespace

std::int32_t RegisterPicture(const QImage* image, void* owner) {
  return Pictures().Insert(PictureEntry{image, owner});
}

void UnregisterPicture(std::int32_t h) { Pictures().Take(h); }

std::optional<QImage> ImageOfPictureHandle(std::int32_t h) {
  std::optional<QImage> out;
  Pictures().Update(h, [&](PictureEntry& e) { out = *e.image; });
  return out;
}

void* OwnerOfPictureHandle(std::int32_t h) {
  auto e = Pictures().Get(h);
  return e ? e->owner : nullptr;
}

bool IsPictureHandle(std::int32_t h) { return Pictures().Contains(h); }

}  // namespace platform::gdi::detail
