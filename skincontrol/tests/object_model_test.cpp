// The control as a host sees it before any skin: its pieces in their design state and stacking
// order, the defaults of a new instance, loading and saving through a property bag, the setters
// and their notices, the direct members, and the events by identifier.
#include "skin_host.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryFile>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace {

using namespace skintest;
using com::Variant;

// These tests drive a skinnable window control through its COM interfaces and compare what a host
// reads back with the state of the control's inner pieces. Each test builds its own host, mostly
// through Host, which starts the control either as a new instance or by loading a property bag,
// and then puts properties, calls methods or sends mouse input. Results come back along three
// paths: property reads by identifier, the recorded change notices and the raised events. How the
// control was started matters throughout, because a new instance only stores its defaults while a
// load also applies them to the pieces.
struct PieceRow {
  const char* name;
  const char* container;   // nullptr: the control's own surface
  // Positions are relative to the container and not to the whole surface, so img_CloseBtn at 0
  // sits at the left edge of pic_RightCaption, wherever that strip lies. The values are compared
  // exactly.
  float left, top, width, height;
  bool visible;
};

// Topmost first within each container.
const std::vector<PieceRow> kPieces = {
    {"pic_DownBorder", nullptr, 2055, 5070, 1215, 150, false},
    {"pic_CenterCaption", nullptr, 3840, 0, 1215, 720, false},
    {"lbl_Caption", "pic_CenterCaption", 0, 100, 555, 195, true},
    {"pic_RightCaption", nullptr, 2400, 0, 1440, 720, false},
    {"img_CloseBtn", "pic_RightCaption", 0, 225, 285, 300, true},
    {"img_RestoreBtn", "pic_RightCaption", 270, 225, 285, 300, true},
    {"img_MaximizeBtn", "pic_RightCaption", 540, 225, 285, 300, true},
    {"img_MinimizeBtn", "pic_RightCaption", 810, 225, 285, 300, true},
    {"pic_LeftBorder", nullptr, 0, 3285, 135, 1050, false},
    {"pic_Borders", nullptr, 1560, 720, 1215, 495, false},
    {"pic_RightBorder", nullptr, 5565, 2085, 840, 1245, false},
    {"pic_LeftCaption", nullptr, 0, 1680, 1200, 720, false},
    {"img_Icon", "pic_LeftCaption", 0, 360, 240, 240, false},
    {"img_Logo", nullptr, 0, 0, 480, 480, true},
};

// Starts with Start::New because a load would already move and show pieces: it puts the label at
// 195 instead of 100 and makes img_Icon visible. The table therefore holds only for an instance
// that has loaded nothing.
TEST(PiecesTest, ANewInstanceHasEveryPieceInItsDesignState) {
  Host h(6690, 6510, Host::Start::New);
  for (const PieceRow& row : kPieces) {
    // A missing piece ends the test at once, since the checks below dereference the pointer. A
    // wrong position or size is merely recorded, so one run reports every differing value together
    // with the piece's name.
    forms::Control* c = h.piece<forms::Control>(row.name);
    ASSERT_NE(c, nullptr) << row.name;
    const QString container = row.container ? QString::fromLatin1(row.container) : h.surface()->Name();
    EXPECT_EQ(c->Parent()->Name(), container) << row.name;
    EXPECT_EQ(c->Left(), row.left) << row.name;
    EXPECT_EQ(c->Top(), row.top) << row.name;
    EXPECT_EQ(c->Width(), row.width) << row.name;
    EXPECT_EQ(c->Height(), row.height) << row.name;
    EXPECT_EQ(c->Visible(), row.visible) << row.name;
  }
  // The label still shows its design text although a new instance already has a non-empty Caption
  // property. The stored value and the label differ until something applies one to the other.
  forms::Label* label = h.label();
  EXPECT_EQ(label->Caption(), "Caption") << "the defaults change no piece";
  EXPECT_EQ(label->FontName(), "Tahoma");
  EXPECT_DOUBLE_EQ(label->FontSize(), 8.25);
  EXPECT_EQ(label->FontWeight(), 400);

  // The window buttons and the icon get their pictures later, so an empty picture is their correct
  // state here. The logo checked below is the image that carries one from the start.
  for (const char* b : {"img_CloseBtn", "img_RestoreBtn", "img_MaximizeBtn", "img_MinimizeBtn", "img_Icon"})
    EXPECT_FALSE(h.img(b)->Picture()) << b << " has no picture yet";
  EXPECT_TRUE(h.img("img_Icon")->Stretch());
  EXPECT_FALSE(h.img("img_CloseBtn")->Stretch());
  // The picture is asserted before it is read, because the following lines dereference it. Its 32
  // pixels against the design width of 480 make 15 control units to a pixel.
  auto logo = h.img("img_Logo")->Picture();
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->PixelWidth(), 32);
  EXPECT_EQ(logo->PixelHeight(), 32);
  EXPECT_EQ(logo->BitDepth(), 24);
  EXPECT_EQ(logo->PictureType(), gdi::Picture::Icon);
}

TEST(PiecesTest, PiecesStackInTheirOrderTopmostFirst) {
  // The order of the siblings is what the user sees where pieces overlap, and it is compared per
  // container because Qt stacks widgets only among children of the same parent.
  Host h;
  // Qt keeps siblings bottom to top; the table is top to bottom.
  std::map<const char*, std::vector<const char*>> byContainer;
  // Rows are grouped under their container, with the null key standing for the control's own
  // surface. Appending keeps the table's order inside each group, so every list still runs from
  // topmost to bottommost.
  for (const PieceRow& row : kPieces) byContainer[row.container].push_back(row.name);
  for (auto& [container, names] : byContainer) {
    QWidget* parent = container ? h.piece<forms::Control>(container)->widget() : h.surface()->widget();
    std::vector<QWidget*> stack;
    for (QObject* o : parent->children())
      if (auto* w = qobject_cast<QWidget*>(o)) stack.push_back(w);
    std::vector<QWidget*> want;
    // Walking the names backwards turns the table's order into Qt's. For pic_RightCaption the list
    // close, restore, maximise, minimise becomes minimise, maximise, restore, close, which is the
    // order its children must have.
    for (auto it = names.rbegin(); it != names.rend(); ++it) want.push_back(h.piece<forms::Control>(*it)->widget());
    // Only the pieces themselves; a platform may keep helpers of its own there.
    std::vector<QWidget*> got;
    // Filtering keeps the order of the real children, so a piece that is out of place, or is no
    // child of this container at all, still makes the two lists differ.
    for (QWidget* w : stack)
      if (std::find(want.begin(), want.end(), w) != want.end()) got.push_back(w);
    EXPECT_EQ(got, want) << (container ? container : "surface");
  }
}

// ---------------------------------------------------------------------------------------------
// Defaults, loading, saving

TEST(PersistenceTest, ANewInstanceTakesTheDefaultsAndLeavesSkinPathAndCaptionTopAlone) {
  Host h(6690, 6510, Host::Start::New);
  ASSERT_EQ(h.loadStatus(), platform::S_OK);
  EXPECT_EQ(h.get(id::MaximizeBtn).boolVal(), platform::VARIANT_TRUE);
  EXPECT_EQ(h.get(id::MinimizeBtn).boolVal(), platform::VARIANT_TRUE);
  // The default caption is checked only for being present and for being the same through the
  // property and the direct member. Its wording is not fixed here.
  const QString about = h.get(id::Caption).toStr();
  EXPECT_FALSE(about.isEmpty());
  EXPECT_EQ(h.get(id::v_sCaption).toStr(), about);
  // These two values set a new instance apart from a loaded one: SkinPath is empty and CaptionTop
  // is 0, where loading an empty bag gives a folder path and 195. The saving tests build on this
  // difference.
  EXPECT_EQ(h.get(id::SkinPath).toStr(), "");
  EXPECT_EQ(h.get(id::BackColor).toI4(), 0);
  EXPECT_EQ(h.get(id::ForeColor).toI4(), 0);
  EXPECT_EQ(h.get(id::CaptionColor).toI4(), 0);
  EXPECT_EQ(h.get(id::CaptionTop).toI2(), 0);
  EXPECT_EQ(h.get(id::SystemIcon).boolVal(), platform::VARIANT_TRUE);
  EXPECT_EQ(h.get(id::AllowResizing).boolVal(), platform::VARIANT_TRUE);
  // v_iMouseX is a variant that nothing has assigned yet, so it reports the empty type, while
  // v_iMouseY is a 16-bit integer and starts as 0.
  EXPECT_EQ(h.get(id::v_iMouseX).vt(), com::VT_EMPTY);
  EXPECT_EQ(h.get(id::v_iMouseY).toI2(), 0);
  EXPECT_EQ(h.get(id::v_bResizing).boolVal(), platform::VARIANT_FALSE);
  EXPECT_FALSE(h.get(id::v_oForm).dispatch());
  EXPECT_TRUE(h.notices().empty()) << "defaults are no property changes";
  // The minimise button keeps its design position of 810 and the restore button stays visible,
  // though MaximizeBtn is already true. A load with the same value would move the one to 510 and
  // hide the other.
  EXPECT_EQ(h.img("img_MinimizeBtn")->Left(), 810);
  EXPECT_TRUE(h.img("img_RestoreBtn")->Visible());
}

// With no key in the bag each property falls back to its load default, and those defaults run
// through the same steps as stored values. That is why the pieces change here and not in a new
// instance.
TEST(PersistenceTest, AnEmptyBagLoadsEveryDefault) {
  Host h(6690, 6510, Host::Start::Load);
  ASSERT_EQ(h.loadStatus(), platform::S_OK);
  EXPECT_EQ(h.get(id::MaximizeBtn).boolVal(), platform::VARIANT_TRUE);
  EXPECT_EQ(h.get(id::MinimizeBtn).boolVal(), platform::VARIANT_TRUE);
  // The second host supplies the expected text, so the test states that both ways of starting give
  // the same caption without repeating the text itself.
  Host fresh(6690, 6510, Host::Start::New);
  EXPECT_EQ(h.get(id::Caption).toStr(), fresh.get(id::Caption).toStr()) << "the maker's about text";
  // The default skin folder is derived from where the library lies. The part taken from Qt uses
  // forward slashes and the appended part uses backslashes, so the expected string mixes both and
  // must match as it is.
  const QString folder = QFileInfo(LibraryPath()).canonicalPath();
  EXPECT_EQ(h.get(id::SkinPath).toStr(), folder + "\\Skins\\razud");
  EXPECT_EQ(h.get(id::BackColor).toI4(), 0);
  EXPECT_EQ(h.get(id::ForeColor).toI4(), 0);
  EXPECT_EQ(h.get(id::CaptionColor).toI4(), 0);
  EXPECT_EQ(h.get(id::CaptionTop).toI2(), 195);
  EXPECT_EQ(h.get(id::SystemIcon).boolVal(), platform::VARIANT_TRUE);
  EXPECT_EQ(h.get(id::AllowResizing).boolVal(), platform::VARIANT_TRUE);
  // And their effects on the pieces.
  EXPECT_EQ(h.label()->Caption(), h.get(id::Caption).toStr());
  // The label moves from its design top of 100 to the default of 195, and the icon, hidden by
  // design, becomes visible because SystemIcon defaults to true.
  EXPECT_EQ(h.label()->Top(), 195);
  EXPECT_EQ(h.label()->ForeColor(), 0u);
  EXPECT_TRUE(h.img("img_Icon")->Visible());
  EXPECT_TRUE(h.img("img_MinimizeBtn")->Visible());
  EXPECT_TRUE(h.notices().empty()) << "loading is no property change";
}

TEST(PersistenceTest, MaximizeBtnPlacesTheMinimiseButtonByTheDesignWidthsBeforeAnyPicture) {
  // Each case pairs a stored value with the visibility it must give and with the resulting left
  // edge of the minimise button, which closes the gap when the maximise button is hidden.
  struct Case {
    Variant stored;
    bool maxShown;
    float minLeft;
  };
  // The stored type need not be boolean. The number 7 counts as true because it is not zero, 0 as
  // false, and the text "False" is read as the word, not as a non-empty string.
  for (const Case& c : {Case{Variant::Bool(true), true, 510}, Case{Variant::Bool(false), false, 795},
                        Case{Variant::I4(7), true, 510}, Case{Variant::I2(0), false, 795},
                        Case{Variant::Str("False"), false, 795}}) {
    auto bag = com::PropertyBag::Create();
    bag->Write("MaximizeBtn", c.stored);
    Host h(6690, 6510, Host::Start::Load, bag.get());
    ASSERT_EQ(h.loadStatus(), platform::S_OK);
    // The property reads back as a proper variant boolean whatever was stored, so the 7 from the
    // bag must come out equal to VARIANT_TRUE and not as 7.
    EXPECT_EQ(h.get(id::MaximizeBtn).boolVal(), platform::ToVariantBool(c.maxShown));
    EXPECT_EQ(h.img("img_MaximizeBtn")->Visible(), c.maxShown);
    // Loading hides the restore button in both cases, so it does not follow the MaximizeBtn value.
    EXPECT_FALSE(h.img("img_RestoreBtn")->Visible());
    // The two positions lie 795 - 510 = 285 apart, exactly the design width of one button. Before
    // a skin is loaded no picture has given the buttons another width.
    EXPECT_EQ(h.img("img_MinimizeBtn")->Left(), c.minLeft) << c.maxShown;
  }
}

TEST(PersistenceTest, EachLoadedKeyTakesItsEffectOnThePieces) {
  auto bag = com::PropertyBag::Create();
  bag->Write("minimizebtn", Variant::Bool(false));   // the store finds keys regardless of case
  // These keys mix upper and lower case and use types other than the property's own, so one load
  // covers both the key lookup and the conversion of each value.
  bag->Write("CAPTION", Variant::Str("Ampelor"));
  bag->Write("CaptionTop", Variant::I4(40));
  bag->Write("CaptionColor", Variant::I4(0x0000FF));
  bag->Write("SystemIcon", Variant::Bool(false));
  bag->Write("AllowResizing", Variant::I2(0));
  // A number kept as text is converted too: 16711680 is 255 * 65536, which is 0xFF0000 in the
  // check below.
  bag->Write("BackColor", Variant::Str("16711680"));
  Host h(6690, 6510, Host::Start::Load, bag.get());
  ASSERT_EQ(h.loadStatus(), platform::S_OK);
  EXPECT_FALSE(h.img("img_MinimizeBtn")->Visible());
  EXPECT_EQ(h.label()->Caption(), "Ampelor");
  EXPECT_EQ(h.label()->Top(), 40);
  EXPECT_EQ(h.label()->ForeColor(), 0x0000FFu);
  EXPECT_FALSE(h.img("img_Icon")->Visible());
  EXPECT_EQ(h.get(id::AllowResizing).boolVal(), platform::VARIANT_FALSE);
  EXPECT_EQ(h.get(id::BackColor).toI4(), 0xFF0000);
}

TEST(PersistenceTest, CaptionColorIsAppliedAfterForeColorSoAMissingOneLeavesTheTextBlack) {
  // Both colours drive the same label, so the one applied last wins. With ForeColor 0x123456 and
  // no CaptionColor, the default 0 overwrites the label's colour, while the ForeColor property
  // itself keeps 0x123456.
  struct Case {
    bool withCaptionColor;
    platform::OLE_COLOR text;
  };
  for (const Case& c : {Case{false, 0u}, Case{true, 0x00FF00u}}) {
    auto bag = com::PropertyBag::Create();
    bag->Write("ForeColor", Variant::I4(0x123456));
    if (c.withCaptionColor) bag->Write("CaptionColor", Variant::I4(0x00FF00));
    Host h(6690, 6510, Host::Start::Load, bag.get());
    EXPECT_EQ(h.get(id::ForeColor).toI4(), 0x123456);
    EXPECT_EQ(h.label()->ForeColor(), c.text);
  }
}

TEST(PersistenceTest, AValueThatCannotBeConvertedEndsTheLoadAndKeepsWhatCameBefore) {
  struct Case {
    const char* key;
    Variant bad;
    HRESULT code;
  };
  // CaptionTop is a 16-bit integer, so 40000 is above its maximum of 32767 and -32769 is one below
  // its minimum. Both are numbers that do not fit and give an overflow, whereas text that is no
  // number gives a type mismatch.
  for (const Case& c : {Case{"CaptionTop", Variant::I4(40000), platform::CTL_E_OVERFLOW},
                        Case{"CaptionTop", Variant::I4(-32769), platform::CTL_E_OVERFLOW},
                        Case{"CaptionTop", Variant::Str("abc"), platform::CTL_E_TYPEMISMATCH},
                        Case{"BackColor", Variant::Str("abc"), platform::CTL_E_TYPEMISMATCH},
                        Case{"ForeColor", Variant::Str("red"), platform::CTL_E_TYPEMISMATCH}}) {
    SCOPED_TRACE(c.key);
    auto bag = com::PropertyBag::Create();
    bag->Write("MaximizeBtn", Variant::Bool(false));
    bag->Write("Caption", Variant::Str("Before"));
    bag->Write(c.key, c.bad);
    // CaptionColor and AllowResizing get values that differ from a new instance's zeros. If the
    // load went on past the bad key, they would show up in the checks below.
    bag->Write("CaptionColor", Variant::I4(0xFF));
    bag->Write("AllowResizing", Variant::Bool(true));
    Host h(6690, 6510, Host::Start::Load, bag.get());
    // The load reports the conversion error itself. Nothing is rolled back: the values taken
    // before the bad key stay, together with what they did to the pieces.
    EXPECT_EQ(h.loadStatus(), c.code);
    // Keys before the bad one: loaded, with their effects.
    EXPECT_EQ(h.get(id::MaximizeBtn).boolVal(), platform::VARIANT_FALSE);
    EXPECT_EQ(h.img("img_MinimizeBtn")->Left(), 795);
    EXPECT_EQ(h.label()->Caption(), "Before");
    // Keys after it: their previous values, all zero for a new instance.
    EXPECT_EQ(h.get(id::CaptionColor).toI4(), 0);
    EXPECT_EQ(h.get(id::AllowResizing).boolVal(), platform::VARIANT_FALSE);
    // SystemIcon is not in the bag, and its load default is true. Finding it false shows that the
    // load ended before the defaults of the remaining keys were applied as well.
    EXPECT_EQ(h.get(id::SystemIcon).boolVal(), platform::VARIANT_FALSE);
  }
}

// A container's bag that fails to read a key for another reason than its absence ends the load
// with that failure: the control traps no error, and a failed read is no missing key.
TEST(PersistenceTest, ABagThatFailsToReadAKeyEndsTheLoadWithItsFailure) {
  // The bag lives on the stack, so its reference counts are fixed at 1 and Release must not delete
  // it. It outlives the load because it is declared before the host.
  struct FailingBag : com::IPropertyBag {
    HRESULT QueryInterface(const com::IID&, void**) override { return platform::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT Read(const QString& name, Variant* value) override {
      if (name == "Caption") return platform::E_ACCESSDENIED;
      if (name == "MaximizeBtn") {
        *value = Variant::Bool(false);
        return platform::S_OK;
      }
      // E_INVALIDARG is how a property bag reports a key it does not hold. The load must answer
      // that with the default and go on, unlike the access error given for Caption, which has to
      // come back to the caller unchanged.
      return platform::E_INVALIDARG;
    }
    HRESULT Write(const QString&, const Variant&) override { return platform::E_NOTIMPL; }
  } bag;
  // Starting as a new instance makes MaximizeBtn true beforehand. Reading false after the failed
  // load therefore proves that the value came from this bag.
  Host h(6690, 6510, Host::Start::New);
  EXPECT_EQ(h.persist()->Load(&bag), platform::E_ACCESSDENIED);
  // What came before the failed key is loaded.
  EXPECT_EQ(h.get(id::MaximizeBtn).boolVal(), platform::VARIANT_FALSE);
}

TEST(PersistenceTest, SavingANewUnchangedInstanceWritesOnlyCaptionTopAndSkinPath) {
  // A save leaves out values equal to their load defaults. A new instance differs in just two: its
  // SkinPath is empty instead of the skin folder, and its CaptionTop is 0 instead of 195.
  Host h(6690, 6510, Host::Start::New);
  auto bag = com::PropertyBag::Create();
  ASSERT_EQ(h.persist()->Save(bag.get()), platform::S_OK);
  const auto& e = bag->Entries();
  ASSERT_EQ(e.size(), 2u);
  // The runtime's bag keeps its keys in lower case, and its entries stand in the order in which
  // they were written.
  EXPECT_EQ(e[0].first, "skinpath");
  EXPECT_EQ(e[0].second.toStr(), "");
  EXPECT_EQ(e[1].first, "captiontop");
  EXPECT_EQ(e[1].second.toI4(), 0);
}

// A host may save into a bag of its own, which knows no defaults: the control leaves out what
// equals its default there too, so the host stores what the runtime's bag would, and a write the
// bag refuses ends the save with the bag's failure.
TEST(PersistenceTest, AHostsOwnBagGetsOnlyTheValuesThatDifferFromTheirDefaults) {
  // Records each write in order and with the name as the control spells it, unlike the runtime's
  // bag, which lowers the case. Since it filters nothing, an entry that equals a default would be
  // visible here.
  struct RecordingBag : com::IPropertyBag {
    std::vector<std::pair<QString, Variant>> writes;
    QString refuse;
    HRESULT QueryInterface(const com::IID&, void**) override { return platform::E_NOINTERFACE; }
    std::uint32_t AddRef() override { return 1; }
    std::uint32_t Release() override { return 1; }
    HRESULT Read(const QString&, Variant*) override { return platform::E_INVALIDARG; }
    HRESULT Write(const QString& name, const Variant& value) override {
      // The refused write is not recorded, so the list holds only the values that the bag
      // accepted.
      if (name == refuse) return platform::E_ACCESSDENIED;
      writes.emplace_back(name, value);
      return platform::S_OK;
    }
  };
  struct Case {
    const char* what;
    // Each put is an identifier and a value, applied to a new instance before saving. The expected
    // keys follow the control's own order of writing, not the order of these puts.
    std::vector<std::pair<int, Variant>> puts;
    std::vector<QString> keys;   // in the order written
  };
  // The last case shows that only the value counts, not whether it was set: CaptionTop is put
  // explicitly to 195, which is its default, and so is left out. AllowResizing comes last in the
  // second case although it is put first.
  const std::vector<Case> cases = {
      {"a new instance", {}, {"SkinPath", "CaptionTop"}},
      {"resizing off and a caption colour",
       {{id::AllowResizing, Variant::Bool(false)}, {id::CaptionColor, Variant::I4(0x00AA00)}},
       {"SkinPath", "CaptionTop", "CaptionColor", "AllowResizing"}},
      {"no maximise button, a caption top of 195",
       {{id::MaximizeBtn, Variant::Bool(false)}, {id::CaptionTop, Variant::I2(195)}},
       {"MaximizeBtn", "SkinPath"}},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps the puts of one case from adding keys to the next.
    Host h(6690, 6510, Host::Start::New);
    for (const auto& [dispid, v] : c.puts) h.put(dispid, v);
    RecordingBag bag;
    ASSERT_EQ(h.persist()->Save(&bag), platform::S_OK) << c.what;
    std::vector<QString> keys;
    for (const auto& w : bag.writes) keys.push_back(w.first);
    EXPECT_EQ(keys, c.keys) << c.what;
  }
  Host h(6690, 6510, Host::Start::New);
  h.put(id::Caption, Variant::Str("Ampelor"));
  RecordingBag bag;
  // SkinPath and CaptionTop would follow Caption in the order of writing. An empty record
  // therefore shows that the save stopped at the refused key and did not carry on with the rest.
  bag.refuse = "Caption";
  EXPECT_EQ(h.persist()->Save(&bag), platform::E_ACCESSDENIED);
  ASSERT_EQ(bag.writes.size(), 0u) << "nothing before the caption differs from its default";
}

TEST(PersistenceTest, SavedPropertiesComeBackInKeyOrderAndRoundTrip) {
  Host a(6690, 6510, Host::Start::New);
  a.put(id::MaximizeBtn, Variant::Bool(false));
  a.put(id::CaptionColor, Variant::I4(0x00AA00));
  a.put(id::Caption, Variant::Str("Ampelor"));
  a.put(id::SkinPath, Variant::Str("C:\\skins"));
  // The extreme values check that nothing is lost on the way: -32768 is the smallest 16-bit
  // integer, and the colour below has its highest bit set, which makes it negative as a signed
  // 32-bit number.
  a.put(id::CaptionTop, Variant::I2(-32768));
  a.put(id::BackColor, Variant::I4(static_cast<std::int32_t>(0x8000000F)));
  a.put(id::AllowResizing, Variant::Bool(false));
  auto bag = com::PropertyBag::Create();
  ASSERT_EQ(a.persist()->Save(bag.get()), platform::S_OK);
  std::vector<QString> keys;
  for (const auto& [k, v] : bag->Entries()) keys.push_back(k);
  // MinimizeBtn, ForeColor and SystemIcon were not touched and equal their defaults, so they have
  // no key here. Caption was put after CaptionColor, yet it stands before it, because the control
  // fixes the order.
  EXPECT_EQ(keys, (std::vector<QString>{"maximizebtn", "caption", "skinpath", "backcolor", "captiontop",
                                        "captioncolor", "allowresizing"}));
  // Through the bag's readable text form too, as design data keeps it.
  auto reread = com::PropertyBag::FromJson(bag->ToJson());
  // The second host sees only what survived the text form, so a type or a sign lost in the
  // conversion would show in the comparison below.
  Host b(6690, 6510, Host::Start::Load, reread.get());
  ASSERT_EQ(b.loadStatus(), platform::S_OK);
  // All ten properties are compared, also those that the save left out. These come back only if
  // the load default is the same value that the save compared against.
  for (DISPID p : {id::MaximizeBtn, id::MinimizeBtn, id::Caption, id::SkinPath, id::BackColor, id::ForeColor,
                   id::CaptionTop, id::CaptionColor, id::SystemIcon, id::AllowResizing})
    EXPECT_EQ(b.get(p), a.get(p)) << std::hex << p;
  // Saving changed nothing in the instance.
  EXPECT_EQ(a.get(id::Caption).toStr(), "Ampelor");
}

// ---------------------------------------------------------------------------------------------
// Setters, direct members, write-only members

TEST(PropertyTest, EachPutStoresThenNotifiesTheContainerWithTheProperty) {
  // prop is reached through its setter and member is the stored value behind it. Each case checks
  // that both show the same value after a put through prop.
  struct Case {
    DISPID prop, member;
    Variant value;
  };
  const std::vector<Case> cases = {
      {id::MaximizeBtn, id::v_bMaximizeBtn, Variant::Bool(false)},
      {id::MinimizeBtn, id::v_bMinimizeBtn, Variant::Bool(false)},
      {id::Caption, id::v_sCaption, Variant::Str("New caption")},
      {id::SkinPath, id::v_sSkinPath, Variant::Str("/nowhere")},
      {id::BackColor, id::v_oBackColor, Variant::I4(static_cast<std::int32_t>(0xFFFFFFFF))},
      {id::ForeColor, id::v_oForeColor, Variant::I4(static_cast<std::int32_t>(0x80000012))},
      {id::CaptionTop, id::v_iCaptionTop, Variant::I2(32767)},
      {id::CaptionColor, id::v_oCaptionColor, Variant::I4(0x0000FF)},
      {id::SystemIcon, id::v_bSystemIcon, Variant::Bool(false)},
      {id::AllowResizing, id::v_bAllowResizing, Variant::Bool(false)},
  };
  Host h;
  for (const Case& c : cases) {
    // One host serves all cases, so the notices are cleared first and each case must add exactly
    // one, carrying its own identifier.
    h.notices().clear();
    Variant seenAtNotice;
    // Reading the member from inside the notice shows whether the value was already stored at that
    // moment. The callback refers to a variable of this turn of the loop, so it is replaced on
    // each turn before the next put.
    h.onNotice([&](DISPID) { seenAtNotice = h.get(c.member); });
    h.put(c.prop, c.value);
    EXPECT_EQ(h.notices(), std::vector<DISPID>{c.prop}) << std::hex << c.prop;
    EXPECT_EQ(seenAtNotice, h.get(c.prop)) << "stored before the notice";
    // Converting to the type that was put makes the comparison independent of the type in which
    // the property reports its value.
    EXPECT_EQ(h.get(c.prop).changeType(c.value.vt()), c.value) << std::hex << c.prop;
    EXPECT_EQ(h.get(c.member), h.get(c.prop));
  }
}

TEST(PropertyTest, CaptionSetsTheLabelBeforeTheNoticeButTheDirectMemberDoesNot) {
  Host h;
  QString labelAtNotice;
  // Takes a copy of the label's text at the moment of the notice. Afterwards the text alone could
  // not tell whether the label was set before or after the container was told.
  h.onNotice([&](DISPID) { labelAtNotice = h.label()->Caption(); });
  h.put(id::v_sCaption, Variant::Str("direct"));
  EXPECT_NE(h.label()->Caption(), "direct");
  EXPECT_TRUE(h.notices().empty());
  h.put(id::Caption, Variant::Str("through Caption"));
  EXPECT_EQ(h.label()->Caption(), "through Caption");
  EXPECT_EQ(labelAtNotice, "through Caption");
}

TEST(PropertyTest, WindowButtonAndIconPropertiesChangeNoPieceWhileTheHostRuns) {
  Host h;
  // The skin is loaded first, and the state after it serves as the baseline. The checks below
  // compare against these readings, so they do not depend on where the skin puts the buttons.
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  const bool max = h.img("img_MaximizeBtn")->Visible(), min = h.img("img_MinimizeBtn")->Visible(),
             icon = h.img("img_Icon")->Visible();
  const float minLeft = h.img("img_MinimizeBtn")->Left();
  h.put(id::MaximizeBtn, Variant::Bool(false));
  h.put(id::MinimizeBtn, Variant::Bool(false));
  h.put(id::SystemIcon, Variant::Bool(false));
  EXPECT_EQ(h.img("img_MaximizeBtn")->Visible(), max);
  EXPECT_EQ(h.img("img_MinimizeBtn")->Visible(), min);
  EXPECT_EQ(h.img("img_Icon")->Visible(), icon);
  EXPECT_EQ(h.img("img_MinimizeBtn")->Left(), minLeft);
  // Stored with the host, they show at its next creation.
  auto bag = com::PropertyBag::Create();
  // The three values were stored although no piece changed. Saving them and loading the bag into a
  // second host applies them, because loading is the step that shows or hides these pieces.
  ASSERT_EQ(h.persist()->Save(bag.get()), platform::S_OK);
  Host next(6690, 6510, Host::Start::Load, bag.get());
  EXPECT_FALSE(next.img("img_MaximizeBtn")->Visible());
  EXPECT_FALSE(next.img("img_MinimizeBtn")->Visible());
  EXPECT_FALSE(next.img("img_Icon")->Visible());
}

TEST(PropertyTest, DirectMembersChangeOnlyThemselves) {
  struct Case {
    DISPID member;
    Variant value;
  };
  Host h;
  // The label's position and colour are noted first, since the direct members for the caption top
  // and the colours are changed below and must leave the label as it was.
  const float labelTop = h.label()->Top();
  const platform::OLE_COLOR labelColor = h.label()->ForeColor();
  for (const Case& c : {Case{id::v_bMaximizeBtn, Variant::Bool(false)}, Case{id::v_bMinimizeBtn, Variant::Bool(false)},
                        Case{id::v_sSkinPath, Variant::Str("x")}, Case{id::v_oBackColor, Variant::I4(5)},
                        Case{id::v_oForeColor, Variant::I4(6)}, Case{id::v_iCaptionTop, Variant::I2(-7)},
                        Case{id::v_oCaptionColor, Variant::I4(8)}, Case{id::v_bSystemIcon, Variant::Bool(false)},
                        Case{id::v_bAllowResizing, Variant::Bool(false)}, Case{id::v_iMouseX, Variant::R8(12.75)},
                        Case{id::v_iMouseY, Variant::I2(-300)}, Case{id::v_bResizing, Variant::Bool(true)}}) {
    // A direct put stores the value without the setter's further work: no piece is touched and no
    // notice is sent. Setting v_bMaximizeBtn to false thus leaves img_MaximizeBtn visible.
    h.put(c.member, c.value);
    EXPECT_EQ(h.get(c.member).changeType(c.value.vt()), c.value) << std::hex << c.member;
  }
  EXPECT_TRUE(h.notices().empty());
  EXPECT_TRUE(h.img("img_MaximizeBtn")->Visible());
  EXPECT_TRUE(h.img("img_MinimizeBtn")->Visible());
  EXPECT_TRUE(h.img("img_Icon")->Visible());
  EXPECT_EQ(h.label()->Top(), labelTop);
  EXPECT_EQ(h.label()->ForeColor(), labelColor);
  // v_iMouseX holds any variant as it came, an object reference included.
  EXPECT_EQ(h.get(id::v_iMouseX).vt(), com::VT_R8);
  // An object is assigned by reference, which is a different kind of call from a plain put. It
  // replaces the 12.75 stored before, so the member changes its type with each assignment.
  h.putRef(id::v_iMouseX, Variant::Dispatch(h.form().Dispatch()));
  EXPECT_EQ(h.get(id::v_iMouseX).dispatch().get(), h.form().Dispatch().get());
  h.putRef(id::v_oForm, Variant::Dispatch(h.form().Dispatch()));
  EXPECT_EQ(h.get(id::v_oForm).dispatch().get(), h.form().Dispatch().get());
  EXPECT_TRUE(h.notices().empty());
}

TEST(PropertyTest, RESVVAndMaxVVShowAndHideTheirImagesAndCannotBeRead) {
  Host h;
  struct Case {
    DISPID member;
    const char* image;
  };
  for (const Case& c : {Case{id::RESVV, "img_RestoreBtn"}, Case{id::MaxVV, "img_MaximizeBtn"}}) {
    // Each image is shown first and then hidden, so both directions are seen whatever its state
    // was before. Reading the member fails because it has no getter, not because of its value.
    h.put(c.member, Variant::Bool(true));
    EXPECT_TRUE(h.img(c.image)->Visible());
    h.put(c.member, Variant::Bool(false));
    EXPECT_FALSE(h.img(c.image)->Visible());
    EXPECT_EQ(h.invoke(c.member, com::DISPATCH_PROPERTYGET, {}), platform::DISP_E_MEMBERNOTFOUND);
  }
  EXPECT_TRUE(h.notices().empty());
}

// A host that reads a method as if it were a property (a property browser, a script without the
// call's parentheses) is told the member has no such accessor; the method does not run.
TEST(PropertyTest, MethodsReadAsPropertiesAreNotFoundAndDoNotRun) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  // Widening the form without a refresh leaves the centre strip at its old width. That makes a
  // hidden run of Refresh visible, because it would stretch the strip to the new width.
  h.form().setWidth(9000);
  const float centreWidth = h.pic("pic_CenterCaption")->Width();
  for (DISPID method : {id::LoadSkin, id::Refresh, id::pic_CenterCaption_MouseDown, id::pic_CenterCaption_MouseMove,
                        id::AddSystemTrayIcon, id::RemoveSystemTrayIcon}) {
    HRESULT code = 0;
    EXPECT_EQ(h.invoke(method, com::DISPATCH_PROPERTYGET, {}, &code), platform::DISP_E_MEMBERNOTFOUND)
        << std::hex << method;
  }
  EXPECT_EQ(h.pic("pic_CenterCaption")->Width(), centreWidth) << "Refresh did not run";
  // Called, as "x = ctl.Refresh" calls it, it runs.
  EXPECT_EQ(h.invoke(id::Refresh, com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, {}), platform::S_OK);
  // The centre takes what the two end strips leave: 9000 - 1200 - 1440 = 6360.
  EXPECT_EQ(h.pic("pic_CenterCaption")->Width(), 9000 - 1200 - 1440);
}

TEST(PropertyTest, SettersCheckNoRange) {
  Host h;
  // The first two values are the ends of the 16-bit range, far outside any visible title bar. They
  // are stored as given and not limited.
  for (std::int16_t top : {std::int16_t(-32768), std::int16_t(32767), std::int16_t(0)}) {
    h.put(id::CaptionTop, Variant::I2(top));
    EXPECT_EQ(h.get(id::CaptionTop).toI2(), top);
  }
  // Colours with bits above the usual 24 are kept as well. They travel as signed 32-bit integers,
  // so the test converts them back to unsigned before comparing.
  for (std::uint32_t color : {0xFFFFFFFFu, 0x80000005u, 0x01000000u}) {
    h.put(id::ForeColor, Variant::I4(static_cast<std::int32_t>(color)));
    EXPECT_EQ(static_cast<std::uint32_t>(h.get(id::ForeColor).toI4()), color);
  }
}

// ---------------------------------------------------------------------------------------------
// Events

QPoint Centre(forms::Control* c) { return c->widget()->rect().center(); }

TEST(EventsTest, TheCloseImageRaisesClClickOnceAndNothingElseHappens) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  // Position and width are noted after the skin is loaded, so that a change made by LoadSkin
  // itself is not mistaken for an effect of the click.
  const float left = h.form().Left(), width = h.form().Width();
  QTest::mouseClick(h.img("img_CloseBtn")->widget(), Qt::LeftButton, {}, Centre(h.img("img_CloseBtn")));
  EXPECT_EQ(h.eventIds(), std::vector<DISPID>{id::clClick});
  EXPECT_TRUE(h.form().widget()->isVisible()) << "closing is the host's answer";
  EXPECT_EQ(h.form().Left(), left);
  EXPECT_EQ(h.form().Width(), width);
}

// A host that knows only that it wants events asks for the connection point of plain dispatch; it
// hears the same events, by the same identifiers.
TEST(EventsTest, AHostConnectingByPlainDispatchHearsTheCloseClick) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  auto cpc = com::ComPtr<com::IDispatch>(h.ctl()).As<com::IConnectionPointContainer>(com::IID_IConnectionPointContainer);
  ASSERT_TRUE(cpc);
  com::ComPtr<com::IConnectionPoint> point;
  // Asking for IDispatch instead of a specific event interface must still find a connection point,
  // and the sink attached to it receives the identifiers directly.
  ASSERT_EQ(cpc->FindConnectionPoint(com::IID_IDispatch, point.put()), platform::S_OK);
  ASSERT_TRUE(point);
  std::vector<DISPID> heard;
  auto sink = com::MakeEventSink([&](DISPID id, com::DispParams&) { heard.push_back(id); });
  std::uint32_t cookie = 0;
  ASSERT_EQ(point->Advise(sink.get(), &cookie), platform::S_OK);
  QTest::mouseClick(h.img("img_CloseBtn")->widget(), Qt::LeftButton, {}, Centre(h.img("img_CloseBtn")));
  EXPECT_EQ(heard, std::vector<DISPID>{id::clClick});
  // The sink writes into a local vector by reference, so it is disconnected before the test ends
  // and that vector goes away.
  EXPECT_EQ(point->Unadvise(cookie), platform::S_OK);
}

TEST(EventsTest, TheTitleBarIconRaisesSysIconClickAndTheLeftEndSysClick) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  ASSERT_TRUE(h.img("img_Icon")->Visible());
  // The icon lies inside pic_LeftCaption, yet only its own event is expected. A click on it must
  // not also count as a click on the strip around it.
  QTest::mouseClick(h.img("img_Icon")->widget(), Qt::LeftButton, {}, Centre(h.img("img_Icon")));
  EXPECT_EQ(h.eventIds(), std::vector<DISPID>{id::SysIconClick});
  h.events().clear();
  // Well right of the icon.
  QTest::mousePress(h.pic("pic_LeftCaption")->widget(), Qt::LeftButton, {}, QPoint(60, 10));
  QTest::mouseRelease(h.pic("pic_LeftCaption")->widget(), Qt::LeftButton, {}, QPoint(60, 10));
  EXPECT_EQ(h.eventIds(), std::vector<DISPID>{id::sysClick});
}

// A control released by everyone while its dressed form stays: the chrome is still on the screen,
// but it is a picture only. Clicking the close image raises nothing, dragging the title bar or a
// border leaves the window where and as large as it is.
TEST(EventsTest, ChromeLeftOnAFormAfterItsControlIsGoneDoesNothing) {
  EnsureRegistered();
  // The form is built by hand because this test must let go of the control while the form lives
  // on. Declared outside the inner block, the form and the list of heard events outlast every
  // reference to the control.
  forms::Form form(QStringLiteral("KeptForm"));
  form.setBorderless(true);
  form.setLeft(1500);
  form.setTop(1500);
  form.setWidth(6690);
  form.setHeight(6510);
  std::vector<DISPID> heard;
  {
    auto unk = com::CreateObject(QString::fromLatin1(kProgId));
    auto control = unk.As<forms::IControl>(com::IID_IOleControl);
    ASSERT_TRUE(control);
    com::ComPtr<TestSite> site(new TestSite(&form, QStringLiteral("ctrl_SkinableForm1")));
    // The site ties the control to the form and to the name under which its surface is found
    // later. It has to be set before LoadSkin, which works on the pieces.
    ASSERT_EQ(control->SetSite(site.get()), platform::S_OK);
    auto ctl = unk.As<com::IDispatch>(com::IID_IDispatch);
    auto cpc = unk.As<com::IConnectionPointContainer>(com::IID_IConnectionPointContainer);
    com::ComPtr<com::IConnectionPoint> point;
    ASSERT_EQ(cpc->FindConnectionPoint(com::IID_IDispatch, point.put()), platform::S_OK);
    std::uint32_t cookie = 0;
    auto sink = com::MakeEventSink([&](DISPID id, com::DispParams&) { heard.push_back(id); });
    ASSERT_EQ(point->Advise(sink.get(), &cookie), platform::S_OK);
    // LoadSkin takes the form by reference, so this variable must live until the call returns.
    Variant f = Variant::Dispatch(form.Dispatch());
    com::DispParams args{Variant::ByRef(&f)};
    ASSERT_EQ(ctl->Invoke(id::LoadSkin, com::DISPATCH_METHOD, args, nullptr, nullptr), platform::S_OK);
  }
  form.Show();
  QTest::qWait(20);
  // The surface is looked up on the form, not through the control, whose references ended with the
  // block above. Finding it shows that the form keeps the widgets by itself.
  auto* surface = form.Get<forms::UserControl>(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_NE(surface, nullptr);
  auto* close = surface->Get<forms::Image>(QStringLiteral("img_CloseBtn"));
  auto* centre = surface->Get<forms::PictureBox>(QStringLiteral("pic_CenterCaption"));
  auto* bottom = surface->Get<forms::PictureBox>(QStringLiteral("pic_DownBorder"));
  ASSERT_TRUE(close && centre && bottom);
  ASSERT_TRUE(centre->Visible()) << "the chrome stays on the form";
  // The geometry is read after the form is shown, so that changes caused by showing it do not
  // count as effects of the mouse.
  const float left = form.Left(), top = form.Top(), width = form.Width(), height = form.Height();
  QTest::mouseClick(close->widget(), Qt::LeftButton, {}, Centre(close));
  // The first drag goes 40 pixels right and 20 down on the title bar, the second 40 pixels down on
  // the lower border. With a live control these would be the gestures for moving and resizing.
  QTest::mousePress(centre->widget(), Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(centre->widget(), QPoint(60, 40));
  QTest::mouseRelease(centre->widget(), Qt::LeftButton, {}, QPoint(60, 40));
  QTest::mousePress(bottom->widget(), Qt::LeftButton, {}, QPoint(100, 5));
  QTest::mouseMove(bottom->widget(), QPoint(100, 45));
  QTest::mouseRelease(bottom->widget(), Qt::LeftButton, {}, QPoint(100, 45));
  EXPECT_TRUE(heard.empty()) << "a control that is gone raises no event";
  EXPECT_EQ(form.Left(), left);
  EXPECT_EQ(form.Top(), top);
  EXPECT_EQ(form.Width(), width);
  EXPECT_EQ(form.Height(), height);
}

TEST(EventsTest, TheLogoAndTheTileStripRaiseNothing) {
  Host h;
  QTest::mouseClick(h.img("img_Logo")->widget(), Qt::LeftButton, {}, QPoint(5, 5));
  // The tile strip is hidden, so its handler is called directly instead of through a click. An
  // unset handler must not be called, hence the test before each call.
  if (h.pic("pic_Borders")->Click) h.pic("pic_Borders")->Click();
  if (h.img("img_Logo")->Click) h.img("img_Logo")->Click();
  EXPECT_TRUE(h.events().empty());
}

TEST(EventsTest, TheSurfaceItselfRaisesClickAndTheMouseEventsWithItsValuesByReference) {
  Host h;
  forms::UserControl* s = h.surface();
  // The handlers are called directly to pass exact values, so they must be set first: calling an
  // empty one would fail before any event is checked.
  ASSERT_TRUE(s->SurfaceClick && s->SurfaceMouseDown && s->SurfaceMouseMove && s->SurfaceMouseUp);
  s->SurfaceMouseDown(1, 2, 150.5f, 300.25f);
  s->SurfaceMouseMove(1, 0, 165.f, 315.f);
  s->SurfaceMouseUp(2, 4, 10.f, 20.f);
  s->SurfaceClick();
  ASSERT_EQ(h.eventIds(), (std::vector<DISPID>{id::MouseDown, id::MouseMove, id::MouseUp, id::Click}));
  struct Want {
    std::int16_t b, sh;
    float x, y;
  };
  const Want want[] = {{1, 2, 150.5f, 300.25f}, {1, 0, 165.f, 315.f}, {2, 4, 10.f, 20.f}};
  // Only the first three events carry arguments, and the click that follows them has none. The
  // count is asserted before the arguments are indexed.
  for (int i = 0; i < 3; ++i) {
    const auto& a = h.events()[i].args;
    // The order is button, shift state, x and y. The coordinates must keep their fractions, such
    // as 150.5, so they are read as floating-point numbers.
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(a[0].toI2(), want[i].b);
    EXPECT_EQ(a[1].toI2(), want[i].sh);
    EXPECT_FLOAT_EQ(a[2].toR4(), want[i].x);
    EXPECT_FLOAT_EQ(a[3].toR4(), want[i].y);
  }
  EXPECT_TRUE(h.events()[3].args.empty());
}

TEST(EventsTest, ThePiecesOwnMouseEventsRaiseNoSurfaceEventAndRefreshIsNeverRaised) {
  Host h;
  ASSERT_EQ(h.loadSkin(), platform::S_OK);
  QWidget* centre = h.pic("pic_CenterCaption")->widget();
  QTest::mousePress(centre, Qt::LeftButton, {}, QPoint(20, 20));
  QTest::mouseMove(centre, QPoint(25, 22));
  QTest::mouseRelease(centre, Qt::LeftButton, {}, QPoint(25, 22));
  QTest::mouseClick(h.img("img_MaximizeBtn")->widget(), Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseClick(h.img("img_RestoreBtn")->widget(), Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(h.refresh(), platform::S_OK);
  // Other events are allowed here, for instance those the pieces raise on purpose. Ruled out are
  // the refresh event and the identifiers from Click to MouseUp, which belong to the surface
  // alone.
  for (DISPID e : h.eventIds()) {
    EXPECT_NE(e, id::RefreshEvent);
    EXPECT_FALSE(e >= id::Click && e <= id::MouseUp) << e;
  }
}

// ---------------------------------------------------------------------------------------------
// Hosted by the forms runtime itself, from design data, as the calculator hosts it.

// A borderless form whose design data holds the control alone, with an empty bag.
std::unique_ptr<forms::Form> DesignedWithTheControl(const char* name) {
  // The design data names the control by its program identifier, so the library must be registered
  // before the form is built from it.
  EnsureRegistered();
  const QString design = QStringLiteral(R"({
    "name": "%1",
    "properties": { "BorderStyle": 0, "ClientWidth": 6690, "ClientHeight": 6510 },
    "controls": [
      { "name": "ctrl_SkinableForm1", "type": "Component", "progid": "quillane.ctrl_SkinableForm",
        "left": 0, "top": 0, "width": 495, "height": 375, "bag": {} }
    ]
  })").arg(QLatin1String(name));
  QTemporaryFile file;
  // Returns null if the temporary file cannot be opened, and callers must check for that before
  // using the form.
  if (!file.open()) return nullptr;
  file.write(design.toUtf8());
  // Closing writes out the buffered text, so LoadDesign reads the whole design. The file is
  // removed when this function returns, which is why the form has to load it here.
  file.close();
  auto form = std::make_unique<forms::Form>(QString::fromLatin1(name));
  form->LoadDesign(file.fileName());
  return form;
}

TEST(DesignedHostTest, AFormBuiltFromDesignDataCreatesLoadsAndHearsTheControl) {
  EnsureRegistered();
  QTemporaryFile file;
  ASSERT_TRUE(file.open());
  file.write(R"({
    "name": "DesignedHost",
    "properties": { "Caption": "Designed", "BorderStyle": 0, "ClientWidth": 6690, "ClientHeight": 6510 },
    "controls": [
      { "name": "ctrl_SkinableForm1", "type": "Component", "progid": "quillane.ctrl_SkinableForm",
        "left": 0, "top": 0, "width": 495, "height": 375,
        "bag": { "maximizebtn": false, "caption": "Ampelor", "captiontop": 120 } }
    ]
  })");
  file.close();
  forms::Form form(QStringLiteral("DesignedHost"));
  // Loading the design creates the control and hands it the stored bag, so the checks below find
  // the values and their effects without any further call.
  form.LoadDesign(file.fileName());
  auto ctl = form.Component(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_TRUE(ctl);
  EXPECT_EQ(com::InvokeById(ctl.get(), id::Caption, com::DISPATCH_PROPERTYGET).toStr(), "Ampelor");
  EXPECT_EQ(com::InvokeById(ctl.get(), id::MaximizeBtn, com::DISPATCH_PROPERTYGET).boolVal(), 0);
  auto* minimize = form.Get<forms::Image>(QStringLiteral("img_MinimizeBtn"));
  ASSERT_NE(minimize, nullptr);
  // The bag switches the maximise button off, so the minimise button takes the same 795 as when
  // the property bag is loaded directly.
  EXPECT_EQ(minimize->Left(), 795);
  EXPECT_EQ(form.Get<forms::Label>(QStringLiteral("lbl_Caption"))->Top(), 120);

  std::vector<DISPID> events;
  // The form passes on the events of its components together with the component's name, so a host
  // with several controls can tell them apart.
  form.ComponentEvent = [&](const QString& name, DISPID e, com::DispParams&) {
    EXPECT_EQ(name, "ctrl_SkinableForm1");
    events.push_back(e);
  };
  form.Show();
  Variant me = Variant::Dispatch(form.Dispatch());
  com::InvokeById(ctl.get(), id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&me)});
  auto* close = form.Get<forms::Image>(QStringLiteral("img_CloseBtn"));
  QTest::mouseClick(close->widget(), Qt::LeftButton, {}, close->widget()->rect().center());
  EXPECT_EQ(events, std::vector<DISPID>{id::clClick});

  // A property set at design time is reported to the form, and saved with it.
  com::InvokeById(ctl.get(), id::Caption, com::DISPATCH_PROPERTYPUT, {Variant::Str("Renamed")});
  // Only the put made above is listed. The values loaded from the bag and the work of LoadSkin are
  // not recorded as changes.
  EXPECT_EQ(form.ChangedProperties(QStringLiteral("ctrl_SkinableForm1")), std::vector<DISPID>{id::Caption});
  const QJsonObject saved = QJsonDocument::fromJson(form.SaveDesign()).object();
  const QJsonObject bag = saved.value("controls").toArray().at(0).toObject().value("bag").toObject();
  EXPECT_EQ(bag.value("caption").toString(), "Renamed");
  // The fallback is true, so a missing key would fail this check just as a wrong value would.
  EXPECT_EQ(bag.value("maximizebtn").toBool(true), false);
  EXPECT_EQ(bag.value("captiontop").toInt(), 120);
  EXPECT_FALSE(bag.contains("minimizebtn")) << "a default is left out";
}

// A host may answer the close button by destroying its window there and then: the form, the
// control and every piece go while the control's click is still on its way out.
TEST(DesignedHostTest, AHostMayDestroyItsFormFromInsideTheCloseButtonsEvent) {
  auto form = DesignedWithTheControl("ClosingHost");
  ASSERT_TRUE(form);
  int closes = 0;
  // The handler holds the form's owner by reference, so resetting it destroys the form while the
  // click is still being handled further up the call stack.
  form->ComponentEvent = [&](const QString&, DISPID e, com::DispParams&) {
    if (e != id::clClick) return;
    // Counted before the reset, because the form owns this handler and takes it along when it
    // goes. After the reset nothing captured here may be used.
    ++closes;
    form.reset();
  };
  form->Show();
  // The click below is sent to the native window, which must exist and be on the screen before it
  // can receive input.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(form->widget()));
  Variant me = Variant::Dispatch(form->Dispatch());
  com::InvokeById(form->Component(QStringLiteral("ctrl_SkinableForm1")).get(), id::LoadSkin,
                  com::DISPATCH_METHOD, {Variant::ByRef(&me)});
  auto* close = form->Get<forms::Image>(QStringLiteral("img_CloseBtn"));
  // Input to the window needs window coordinates, so the button's centre is mapped from the button
  // to the form. Qt then finds the widget under that point itself.
  const QPoint at = close->widget()->mapTo(form->widget(), close->widget()->rect().center());
  QWindow* window = form->widget()->windowHandle();
  QTest::mouseMove(window, at);
  QTest::mouseClick(window, Qt::LeftButton, {}, at);
  // By now the button and the window are gone, so the pointers to them must not be used. Only the
  // counter and the emptied owner are checked.
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form);
}

// A host may keep its counted reference to the control after the form that carried it is gone,
// or hold one that it never sited. The pieces, the surface and the site went with that form (or
// never were): the control must not reach them. What only stores a member still works; what needs
// a piece fails with an error.
TEST(DesignedHostTest, AControlKeptPastItsFormOrNeverSitedFailsCleanlyInsteadOfReachingPieces) {
  auto form = DesignedWithTheControl("ShortLivedHost");
  ASSERT_TRUE(form);
  // This counted reference keeps the control alive after the form is destroyed below. That is the
  // situation under test.
  com::ComPtr<com::IDispatch> ctl = form->Component(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_TRUE(ctl);
  form->Show();
  Variant me = Variant::Dispatch(form->Dispatch());
  ASSERT_NO_THROW(com::InvokeById(ctl.get(), id::LoadSkin, com::DISPATCH_METHOD, {Variant::ByRef(&me)}));
  form.reset();
  // The second control was never given a site, so it never had a surface. It must behave like the
  // one whose form is gone.
  auto unsited = com::CreateObject(QString::fromLatin1(kProgId)).As<com::IDispatch>(com::IID_IDispatch);
  ASSERT_TRUE(unsited);

  const auto put = com::DISPATCH_PROPERTYPUT;
  const auto method = com::DISPATCH_METHOD;
  // The mouse methods take their arguments by reference, so these variables must outlive each call
  // made with them.
  Variant b = Variant::I2(0), s = Variant::I2(0), x = Variant::R4(30), y = Variant::R4(30);
  const com::DispParams mouse{Variant::ByRef(&b), Variant::ByRef(&s), Variant::ByRef(&x), Variant::ByRef(&y)};
  const struct {
    const char* what;
    DISPID member;
    std::uint16_t flags;
    com::DispParams args;
    // Says whether the call must succeed. Calls that only store a value do, while those that need
    // a piece, the surface or a form must return a failure; which error it is stays open.
    bool succeeds;
  } cases[] = {
      {"Caption", id::Caption, put, {Variant::Str("After")}, true},
      {"MaximizeBtn", id::MaximizeBtn, put, {Variant::Bool(false)}, true},
      {"BackColor", id::BackColor, put, {Variant::Color(0x123456)}, true},
      {"v_sCaption", id::v_sCaption, put, {Variant::Str("Direct")}, true},
      {"RESVV", id::RESVV, put, {Variant::Bool(true)}, false},
      {"MaxVV", id::MaxVV, put, {Variant::Bool(true)}, false},
      {"pic_CenterCaption_MouseMove", id::pic_CenterCaption_MouseMove, method, mouse, false},
      {"Refresh", id::Refresh, method, {}, false},
      {"LoadSkin", id::LoadSkin, method, {Variant::ByRef(&me)}, false},
  };
  for (com::IDispatch* c : {ctl.get(), unsited.get()}) {
    SCOPED_TRACE(c == ctl.get() ? "form gone" : "never sited");
    for (const auto& row : cases) {
      // Each call gets its own copy of the argument list, so the run for the second control starts
      // from the same row.
      com::DispParams args = row.args;
      com::ExcepInfo ex;
      Variant result;
      const HRESULT h = c->Invoke(row.member, row.flags, args, &result, &ex);
      EXPECT_EQ(platform::SUCCEEDED(h), row.succeeds) << row.what << " gave 0x" << std::hex << h;
    }
    // Two rows write the caption, first "After" through the property and then "Direct" through the
    // member. Reading "Direct" shows that the later write took effect and that reading still
    // works.
    EXPECT_EQ(com::InvokeById(c, id::Caption, com::DISPATCH_PROPERTYGET).toStr(), "Direct");
  }

  // Its stored properties still load and save; only the pieces are gone.
  auto persist = ctl.As<com::IPersistPropertyBag>(com::IID_IPersistPropertyBag);
  ASSERT_TRUE(persist);
  auto bag = com::PropertyBag::Create();
  // The last argument is the default. It differs from the value in both writes, so the bag keeps
  // them and the load finds something to read.
  bag->WriteProperty(QStringLiteral("Caption"), Variant::Str("Stored"), Variant::Str(QString()));
  bag->WriteProperty(QStringLiteral("MaximizeBtn"), Variant::Bool(true), Variant::Bool(false));
  EXPECT_EQ(persist->Load(bag.get()), platform::S_OK);
  EXPECT_EQ(com::InvokeById(ctl.get(), id::Caption, com::DISPATCH_PROPERTYGET).toStr(), "Stored");
  auto saved = com::PropertyBag::Create();
  EXPECT_EQ(persist->Save(saved.get()), platform::S_OK);
  // Reads with an empty fallback, so a caption that the save had left out would not pass as
  // "Stored".
  EXPECT_EQ(saved->ReadProperty(QStringLiteral("Caption"), Variant()).toStr(), "Stored");
}

}  // namespace
