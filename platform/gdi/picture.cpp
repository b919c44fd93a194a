// Pictures: a reference-counted image with a handle, late-bound like the runtime's picture object,
// and bitmap resources of a module found by name without regard to case.
#include "handle_table.h"

#include <platform/gdi.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QScreen>

#include <cmath>

namespace platform::gdi {
namespace {

using namespace com;

// The runtime's picture interface and its member identifiers.
const IID IID_IPictureDisp = MakeGuid(0x7BF80981, 0xBF32, 0x101A, 0x8B, 0xBB, 0x00, 0xAA, 0x00,
                                      0x30, 0x0C, 0xAB);
// Private: lets the platform find its own picture behind any late-bound reference.
const IID IID_PlatformPicture = MakeGuid(0x5E1C7A40, 0x2D8B, 0x4C61, 0x9A, 0x3F, 0x61, 0x0B, 0x7E,
                                         0x42, 0xD1, 0x93);
constexpr DISPID DISPID_PICT_HANDLE = 0;
constexpr DISPID DISPID_PICT_TYPE = 3;
constexpr DISPID DISPID_PICT_WIDTH = 4;
constexpr DISPID DISPID_PICT_HEIGHT = 5;

const InterfaceDesc& PictureInterface() {
  static const InterfaceDesc desc = [] {
    InterfaceDesc d;
    d.name = QStringLiteral("Picture");
    d.iid = IID_IPictureDisp;
    d.flags = TYPEFLAG_FDISPATCHABLE;
    auto prop = [](const char* name, DISPID id, VARTYPE t) {
      MemberDesc m;
      m.name = QString::fromLatin1(name);
      m.dispid = id;
      m.kind = MemberKind::Property;
      m.accessors = DISPATCH_PROPERTYGET;
      m.valueType = t;
      return m;
    };
    d.members = {prop("Handle", DISPID_PICT_HANDLE, VT_I4), prop("Type", DISPID_PICT_TYPE, VT_I2),
                 prop("Width", DISPID_PICT_WIDTH, VT_I4), prop("Height", DISPID_PICT_HEIGHT, VT_I4)};
    return d;
  }();
  return desc;
}

// Pixels to HIMETRIC (0.01 mm) at the screen's resolution, rounded to the nearest unit.
std::int32_t Himetric(int pixels, bool horizontal) {
  double dpi = 96.0;
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    if (QScreen* s = app->primaryScreen())
      dpi = horizontal ? s->logicalDotsPerInchX() : s->logicalDotsPerInchY();
  return static_cast<std::int32_t>(std::lround(pixels * 2540.0 / dpi));
}

// Bits per pixel as a BMP file states them, or 0 when the bytes are no BMP.
int BmpBitCount(const QByteArray& bytes) {
  auto u16 = [&](int at) {
    return int(static_cast<unsigned char>(bytes[at])) |
           int(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  if (bytes.size() < 26 || !bytes.startsWith("BM")) return 0;
  const int headerSize = u16(14) | u16(16) << 16;
  if (headerSize == 12) return u16(24);  // the old core header: 16-bit width and height
  if (bytes.size() < 30) return 0;
  return u16(28);
}

}  // namespace

struct Picture::Data {
  QImage image;
  Dispatcher dispatcher{PictureInterface()};
};

ComPtr<Picture> Picture::Create(const QImage& image, Kind kind, int depth) {
  ComPtr<Picture> p(new Picture);
  p->d_ = new Data{image};
  p->kind_ = kind;
  p->depth_ = depth;
  p->handle_ = detail::RegisterPicture(&p->d_->image, p.get());
  Picture* self = p.get();
  Dispatcher& disp = p->d_->dispatcher;
  disp.on(DISPID_PICT_HANDLE, [self](std::uint16_t, DispParams&, Variant* r) {
    *r = Variant::I4(self->handle_);
  });
  disp.on(DISPID_PICT_TYPE, [self](std::uint16_t, DispParams&, Variant* r) {
    *r = Variant::I2(self->kind_);
  });
  disp.on(DISPID_PICT_WIDTH, [self](std::uint16_t, DispParams&, Variant* r) {
    *r = Variant::I4(Himetric(self->PixelWidth(), true));
  });
  disp.on(DISPID_PICT_HEIGHT, [self](std::uint16_t, DispParams&, Variant* r) {
    *r = Variant::I4(Himetric(self->PixelHeight(), false));
  });
  return p;
}

Picture::~Picture() {
  detail::UnregisterPicture(handle_);
  delete d_;
}

Picture* Picture::FromDispatch(IDispatch* d) {
  if (!d) return nullptr;
  void* out = nullptr;
  if (FAILED(d->QueryInterface(IID_PlatformPicture, &out)) || !out) return nullptr;
  auto* p = static_cast<Picture*>(out);
  p->Release();  // the caller's reference to d keeps it alive
  return p;
}

Picture* Picture::FromHandle(std::int32_t handle) {
  return static_cast<Picture*>(detail::OwnerOfPictureHandle(handle));
}

int Picture::PixelWidth() const { return d_->image.width(); }
int Picture::PixelHeight() const { return d_->image.height(); }
const QImage& Picture::Image() const { return d_->image; }

HRESULT Picture::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IPictureDisp ||
      iid == IID_PlatformPicture) {
    *out = static_cast<IDispatch*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT Picture::GetTypeInfo(ITypeInfo** out) { return d_->dispatcher.GetTypeInfo(out); }

HRESULT Picture::GetIDsOfNames(const QString& name, DISPID* id) {
  return d_->dispatcher.GetIDsOfNames(name, id);
}

HRESULT Picture::Invoke(DISPID id, std::uint16_t flags, DispParams& params, Variant* result,
                        ExcepInfo* excep) {
  return d_->dispatcher.Invoke(id, flags, params, result, excep);
}

namespace {

// The format a picture's bytes announce in their first bytes. Naming it lets the toolkit go
// straight to its reader; without a name it asks every image plug-in installed whether it can
// read the bytes, loading each one (and the libraries it needs) into the program.
const char* SignatureFormat(const QByteArray& b) {
  if (b.startsWith("BM")) return "BMP";
  if (b.startsWith("\x89PNG\r\n\x1a\n")) return "PNG";
  if (b.startsWith(QByteArray("\0\0\1\0", 4)) || b.startsWith(QByteArray("\0\0\2\0", 4))) return "ICO";
  if (b.startsWith("GIF87a") || b.startsWith("GIF89a")) return "GIF";
  if (b.startsWith("\xff\xd8\xff")) return "JPEG";
  return nullptr;
}

}  // namespace

QImage ReadImage(const QByteArray& bytes) {
  QImage image;
  if (const char* format = SignatureFormat(bytes)) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // Asked to guess, the reader would still offer the named format to every plug-in first.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    if (reader.read(&image)) return image;
  }
  // Unknown or mislabelled bytes: let the toolkit find a reader, as it would anyway.
  image.loadFromData(bytes);
  return image;
}

ComPtr<Picture> LoadResPicture(const QString& modulePrefix, const QString& name) {
  // Sorted, so that two files whose names differ only in case resolve the same way every time.
  const QDir dir(modulePrefix);
  const QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Name);
  for (const QFileInfo& f : files) {
    if (f.completeBaseName().compare(name, Qt::CaseInsensitive) != 0) continue;
    QFile file(f.filePath());
    if (!file.open(QIODevice::ReadOnly))
      throw Error(ERROR_RESOURCE_NOT_FOUND_HR,
                  ("cannot read resource " + f.filePath()).toStdString());
    const QByteArray bytes = file.readAll();
    const QImage image = ReadImage(bytes);
    if (image.isNull())
      throw Error(CTL_E_INVALIDPICTURE,
                  ("resource " + f.filePath() + " of module " + modulePrefix +
                   " is not a picture").toStdString());
    const int bits = BmpBitCount(bytes);
    const QString ext = f.suffix().toLower();
    const Picture::Kind kind = ext == "ico" || ext == "cur" ? Picture::Icon : Picture::Bitmap;
    return Picture::Create(image, kind, bits ? bits : image.depth());
  }
  throw Error(ERROR_RESOURCE_NOT_FOUND_HR, ("bitmap resource \"" + name + "\" not found in module " +
                                            modulePrefix).toStdString());
}

}  // namespace platform::gdi
