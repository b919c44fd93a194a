// Window handles and window shapes. The shape is kept here as well as on the widget: the
// offscreen platform drops masks, and a window's region must still read back the same there.
#include "handle_table.h"
#include "region.h"

#include <QPointer>
#include <QWidget>

#include <mutex>
#include <unordered_map>

namespace platform::gdi {
namespace {

struct WindowEntry {
  QPointer<QWidget> widget;
  HRGN region = 0;  // the system's copy of the window's shape; 0 for none
};

struct Windows {
  detail::HandleTable<WindowEntry> table;
  std::mutex mutex;
  std::unordered_map<const QWidget*, HWND> byWidget;
};

Windows& State() {
  static auto* s = new Windows;  // outlives widgets destroyed during static destruction
  return *s;
}

void Forget(const QWidget* w, HWND h) {
  Windows& s = State();
  {
    std::lock_guard lock(s.mutex);
    auto it = s.byWidget.find(w);
    if (it != s.byWidget.end() && it->second == h) s.byWidget.erase(it);
  }
  if (auto e = s.table.Take(h); e && e->region) detail::FreeSystemRegion(e->region);
}

// Qt treats an empty mask as "no mask"; a window whose region is empty must show nothing, so it
// gets a one-pixel mask that lies outside it.
QRegion MaskOf(const detail::RegionData& d) {
  QRegion r = d.ToQRegion();
  return r.isEmpty() ? QRegion(-1, -1, 1, 1) : r;
}

}  // namespace

HWND HandleOfWidget(QWidget* w) {
  if (!w) return 0;
  Windows& s = State();
  std::lock_guard lock(s.mutex);
  if (auto it = s.byWidget.find(w); it != s.byWidget.end()) return it->second;
  const HWND h = s.table.Insert(WindowEntry{QPointer<QWidget>(w), 0});
  s.byWidget.emplace(w, h);
  // Direct connection without a context: runs inside ~QObject, before the address can be reused.
  QObject::connect(w, &QObject::destroyed, [w, h] { Forget(w, h); });
  return h;
}

QWidget* WidgetOfHandle(HWND h) {
  auto e = State().table.Get(h);
  return e ? e->widget.data() : nullptr;
}

int SetWindowRgn(HWND wnd, HRGN rgn, BOOL redraw) {
  QWidget* w = WidgetOfHandle(wnd);
  if (!w) return 0;
  std::optional<detail::RegionData> data;
  if (rgn) {
    data = detail::GetRegion(rgn);
    // A region already given to a window cannot be given again: two windows would free it.
    if (!data || !detail::AdoptRegion(rgn)) return 0;
  }
  HRGN old = 0;
  State().table.Update(wnd, [&](WindowEntry& e) { old = std::exchange(e.region, rgn); });
  if (old && old != rgn) detail::FreeSystemRegion(old);
  if (data)
    w->setMask(MaskOf(*data));
  else
    w->clearMask();
  if (redraw) w->update();
  return 1;
}

HRGN GetWindowRgnCopy(HWND wnd) {
  auto e = State().table.Get(wnd);
  if (!e || !e->region) return 0;
  auto data = detail::GetRegion(e->region);
  if (!data) return 0;
  data->systemOwned = false;
  return detail::InsertRegion(std::move(*data));
}

}  // namespace platform::gdi
