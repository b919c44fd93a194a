// A build of the library that lacks the "max" bitmap: LoadSkin fails with the resource loader's
// not-found error exactly where it loads that bitmap, and what came before stays done.
#include "skin_host.h"

#include <gtest/gtest.h>

namespace {

using namespace skintest;

TEST(MissingBitmapTest, LoadSkinStopsAtTheStepThatLoadsTheMissingBitmap) {
  EnsureRegistered(QStringLiteral(FRAMIQUE_WITHOUT_MAX));
  Host h;
  HRESULT code = 0;
  EXPECT_EQ(h.loadSkin(nullptr, &code), platform::DISP_E_EXCEPTION);
  EXPECT_EQ(code, platform::ERROR_RESOURCE_NOT_FOUND_HR);
  EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), h.form().Dispatch().get());
  // Steps 1 to 6 and the pass up to the close and restore buttons are done.
  EXPECT_EQ(h.surface()->Width(), 6690);
  EXPECT_TRUE(h.pic("pic_DownBorder")->Visible());
  EXPECT_FALSE(h.img("img_Logo")->Visible());
  EXPECT_TRUE(h.pic("pic_LeftCaption")->Picture());
  EXPECT_EQ(h.label()->Width(), 6690 - 2640);
  EXPECT_TRUE(h.img("img_CloseBtn")->Picture());
  EXPECT_EQ(h.img("img_CloseBtn")->Left(), 1125);
  EXPECT_TRUE(h.img("img_RestoreBtn")->Picture());
  EXPECT_EQ(h.img("img_RestoreBtn")->Left(), 905);
  // From "max" on nothing ran.
  EXPECT_FALSE(h.img("img_MaximizeBtn")->Picture());
  EXPECT_EQ(h.img("img_MaximizeBtn")->Left(), 540);
  EXPECT_FALSE(h.img("img_MinimizeBtn")->Picture());
  EXPECT_FALSE(h.pic("pic_Borders")->Picture());
  EXPECT_EQ(h.pic("pic_DownBorder")->ClearCount(), 0);
}

}  // namespace
