// Pictures: bitmap resources found by name without regard to case, their size and colour depth,
// the late-bound picture object and its handle.
#include <platform/com.h>
#include <platform/gdi.h>

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <fstream>
#include <ostream>
#include <string>

using namespace platform;
using namespace platform::gdi;
using platform::com::IDispatch;

namespace {

// The test's own resources (test_bitmaps.qrc, made by bitmaps/make_bitmaps.py).
const QString kModuleA = QStringLiteral(":/gditest/a");
const QString kModuleB = QStringLiteral(":/gditest/b");

HRESULT CodeOf(const std::function<void()>& f, std::string* what = nullptr) {
  try {
    f();
  } catch (const Error& e) {
    if (what) *what = e.what();
    return e.code();
  }
  return S_OK;
}

}  // namespace

class ResourceNames : public ::testing::TestWithParam<const char*> {};

TEST_P(ResourceNames, FindTheBitmapWhateverTheCase) {
  const auto pic = LoadResPicture(kModuleA, QString::fromLatin1(GetParam()));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->PictureType(), Picture::Bitmap);
  EXPECT_EQ(pic->BitDepth(), 24);
  ASSERT_EQ(pic->PixelWidth(), 5);
  ASSERT_EQ(pic->PixelHeight(), 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pic->Image().pixel(x, y), qRgb(10 * x, 20 * y, 200));
}

INSTANTIATE_TEST_SUITE_P(Cases, ResourceNames,
                         ::testing::Values("borders", "BORDERS", "Borders", "bOrDeRs"));

TEST(ResourcePictures, EightBitBitmapKeepsItsPalette) {
  const auto pic = LoadResPicture(kModuleA, "LOGO8");
  EXPECT_EQ(pic->BitDepth(), 8);
  const QImage& img = pic->Image();
  ASSERT_EQ(img.format(), QImage::Format_Indexed8);
  const QList<QRgb> palette = {qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255), qRgb(9, 99, 199)};
  EXPECT_EQ(img.colorTable(), palette);
  ASSERT_EQ(img.size(), QSize(4, 2));
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(img.pixelIndex(x, y), (x + y) % 4);
      EXPECT_EQ(img.pixel(x, y), palette[(x + y) % 4]);
    }
}

TEST(ResourcePictures, EachModuleHasItsOwnBitmaps) {
  const auto a = LoadResPicture(kModuleA, "borders");
  const auto b = LoadResPicture(kModuleB, "BORDERS");
  EXPECT_EQ(a->Image().size(), QSize(5, 3));
  EXPECT_EQ(b->Image().size(), QSize(2, 2));
  EXPECT_EQ(b->Image().pixel(1, 1), qRgb(1, 2, 3));
  EXPECT_NE(a->Handle(), b->Handle());
  // Loading again makes another picture.
  EXPECT_NE(LoadResPicture(kModuleA, "borders")->Handle(), a->Handle());
}

TEST(ResourcePictures, MissingResourceNamesModuleAndName) {
  struct Case { QString module, name; };
  const Case cases[] = {
      {kModuleA, "border"},          // no prefix matching
      {kModuleA, "borders.bmp"},     // names carry no extension
      {kModuleB, "logo8"},           // another module's bitmap
      {":/gditest/none", "borders"}, // a module without resources
      {kModuleA, ""},
  };
  for (const Case& c : cases) {
    std::string what;
    EXPECT_EQ(CodeOf([&] { LoadResPicture(c.module, c.name); }, &what), ERROR_RESOURCE_NOT_FOUND_HR)
        << c.name.toStdString();
    EXPECT_NE(what.find(c.module.toStdString()), std::string::npos) << what;
    EXPECT_NE(what.find("\"" + c.name.toStdString() + "\""), std::string::npos) << what;
  }
}

TEST(ResourcePictures, ResourceThatIsNoPictureIsAnInvalidPicture) {
  std::string what;
  EXPECT_EQ(CodeOf([&] { LoadResPicture(kModuleA, "BROKEN"); }, &what), CTL_E_INVALIDPICTURE);
  EXPECT_NE(what.find("broken.bmp"), std::string::npos) << what;
}

// Image plug-ins of the toolkit mapped into this process.
int MappedImagePlugins() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  int n = 0;
  while (std::getline(maps, line)) n += line.find("/imageformats/") != std::string::npos;
  return n;
}

// Reading the bitmaps of a module takes the toolkit's own reader: no image plug-in (nor the
// decoder libraries they bring) is loaded for them. Checked in a process of its own, as other
// tests read pictures that do need a plug-in.
TEST(ResourcePicturesDeathTest, BitmapsAreReadWithoutLoadingImagePlugins) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const bool read = LoadResPicture(kModuleA, "borders") && LoadResPicture(kModuleA, "logo8");
        std::exit(read && MappedImagePlugins() == 0 ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(PictureObject, LateBoundPropertiesAndDefaultMember) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
  const auto pic = LoadResPicture(kModuleA, "borders");
  IDispatch* d = pic.get();
  const com::Variant handle = com::GetProperty(d, "Handle");
  ASSERT_EQ(handle.vt(), com::VT_I4);
  EXPECT_EQ(handle.i4(), pic->Handle());
  EXPECT_NE(pic->Handle(), 0);
  // A picture read as a number is its handle, as the runtime reads an object's default member.
  EXPECT_EQ(com::Variant::Dispatch(com::ComPtr<IDispatch>(d)).toI4(), pic->Handle());
  const com::Variant type = com::GetProperty(d, "type");
  ASSERT_EQ(type.vt(), com::VT_I2);
  EXPECT_EQ(type.i2(), 1);
  // HIMETRIC at 96 dpi: 5 px = 132.29, 3 px = 79.375 hundredths of a millimetre.
  EXPECT_EQ(com::GetProperty(d, "Width").toI4(), 132);
  EXPECT_EQ(com::GetProperty(d, "HEIGHT").toI4(), 79);

  DISPID id = -5;
  EXPECT_EQ(d->GetIDsOfNames("handle", &id), S_OK);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(d->GetIDsOfNames("Palette", &id), DISP_E_UNKNOWNNAME);
  // Read-only: a picture's size is the bitmap's.
  com::DispParams args{com::Variant::I4(1)};
  EXPECT_EQ(d->Invoke(4, com::DISPATCH_PROPERTYPUT, args, nullptr, nullptr), DISP_E_MEMBERNOTFOUND);
}

// The size in HIMETRIC is rounded to the nearest hundredth of a millimetre, up as well as down.
TEST(PictureObject, SizeInHimetricIsRoundedToTheNearestUnit) {
  ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchX(), 96.0);
  ASSERT_EQ(QGuiApplication::primaryScreen()->logicalDotsPerInchY(), 96.0);
  struct Case {
    int pixels;
    int himetric;  // pixels x 2540 / 96
  };
  for (const Case& c : {Case{1, 26}, Case{2, 53}, Case{4, 106}, Case{7, 185}, Case{114, 3016},
                        Case{443, 11721}}) {
    QImage image(c.pixels, c.pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    const auto pic = Picture::Create(image, Picture::Bitmap, 32);
    EXPECT_EQ(com::GetProperty(pic.get(), "Width").toI4(), c.himetric) << c.pixels << " px";
    EXPECT_EQ(com::GetProperty(pic.get(), "Height").toI4(), c.himetric) << c.pixels << " px";
  }
}

TEST(PictureObject, HandleLivesExactlyAsLongAsThePicture) {
  std::int32_t handle = 0;
  {
    auto pic = LoadResPicture(kModuleA, "borders");
    handle = pic->Handle();
    EXPECT_EQ(Picture::FromHandle(handle), pic.get());
    EXPECT_EQ(Picture::FromDispatch(pic.get()), pic.get());
    // The picture owns its handle: DeleteObject cannot take it away.
    EXPECT_EQ(DeleteObject(handle), 0);
    EXPECT_EQ(Picture::FromHandle(handle), pic.get());
    com::ComPtr<Picture> second = pic;  // another reference: the picture stays
    pic.reset();
    EXPECT_EQ(Picture::FromHandle(handle), second.get());
  }
  EXPECT_EQ(Picture::FromHandle(handle), nullptr);
  EXPECT_EQ(Picture::FromHandle(0), nullptr);
}

TEST(PictureObject, OnlyOurPicturesAreFoundBehindADispatch) {
  auto sink = com::MakeEventSink([](DISPID, com::DispParams&) {});
  EXPECT_EQ(Picture::FromDispatch(sink.get()), nullptr);
  EXPECT_EQ(Picture::FromDispatch(nullptr), nullptr);
}

TEST(PictureObject, IconKeepsItsAlpha) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(qRgba(0, 0, 0, 0));
  img.setPixel(3, 4, qRgba(200, 100, 50, 128));
  const auto icon = Picture::Create(img, Picture::Icon, 32);
  EXPECT_EQ(com::GetProperty(icon.get(), "Type").i2(), 3);
  EXPECT_EQ(qAlpha(icon->Image().pixel(3, 4)), 128);
  EXPECT_EQ(qAlpha(icon->Image().pixel(0, 0)), 0);
  EXPECT_EQ(icon->BitDepth(), 32);
  EXPECT_EQ(Picture::FromHandle(icon->Handle()), icon.get());
}

TEST(ResourcePictures, IconResourceIsAnIconWithItsAlpha) {
  const auto icon = LoadResPicture(kModuleA, "FLAME");
  EXPECT_EQ(icon->PictureType(), Picture::Icon);
  EXPECT_EQ(icon->BitDepth(), 32);
  ASSERT_EQ(icon->Image().size(), QSize(4, 4));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      // The reader may premultiply: colour survives to within what the alpha leaves of it.
      const QColor c = icon->Image().pixelColor(x, y);
      const int alpha = 60 * x + 15 * y + 10;
      EXPECT_EQ(c.alpha(), alpha) << x << "," << y;
      EXPECT_NEAR(c.blue(), 100, 255.0 / alpha + 1) << x << "," << y;
      EXPECT_NEAR(c.red(), 50 * x, 255.0 / alpha + 1) << x << "," << y;
    }
}
