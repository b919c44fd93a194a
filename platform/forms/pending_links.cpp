// TODO(merge): weak stand-ins for calls of the graphics and component layers whose code is not in
// main yet, so that the library links meanwhile. Each fails loudly; the real definition, once it
// is linked into the library, replaces it. Remove this file when both have landed.
#include <platform/com.h>
#include <platform/gdi.h>

#include <QImage>

namespace platform {

#define PENDING_WEAK __attribute__((weak))

namespace gdi {
PENDING_WEAK com::ComPtr<Picture> Picture::Create(const QImage&, Kind, int) {
  throw Error(E_NOTIMPL, "pictures are not available yet");
}
PENDING_WEAK Picture* Picture::FromDispatch(com::IDispatch*) { return nullptr; }
PENDING_WEAK const QImage& Picture::Image() const { throw Error(E_NOTIMPL, "pictures are not available yet"); }
PENDING_WEAK int Picture::PixelWidth() const { throw Error(E_NOTIMPL, "pictures are not available yet"); }
PENDING_WEAK int Picture::PixelHeight() const { throw Error(E_NOTIMPL, "pictures are not available yet"); }
}  // namespace gdi

namespace com {
PENDING_WEAK ComPtr<IUnknown> CreateObject(const QString& progId, const IID&) {
  throw Error(CO_E_CLASSSTRING, ("cannot create objects yet: " + progId).toStdString());
}
}  // namespace com

}  // namespace platform
