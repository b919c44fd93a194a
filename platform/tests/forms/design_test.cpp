// Design data: a form and its controls built from JSON, a component control created by class
// identity through the real loader from a library registered with the real regsvr into a private
// registry, its bag, its events and its saved bag; and bad design data, which throws an error
// naming the file, the control and the property, never crashes.
#include "test_util.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdlib>

namespace formstest {
namespace {

namespace com = platform::com;
namespace forms = platform::forms;
using forms::Form;

// Several tests lean on details of this text. ctrl_Pane1 has to stay the last control, because two
// tests reach it with last(). The StartUpPosition pair must keep its exact spacing, because the
// centring test swaps it as plain text. Positions and sizes are in twips. Colours appear both as
// hexadecimal strings and as a plain number: Frame1's 12632256 is 0x00C0C0C0, the same grey as the
// form's.
const char kDesign[] = R"({
  "name": "Form1",
  "properties": {
    "Caption": "Ductavo", "BorderStyle": 0, "ClientWidth": 6690, "ClientHeight": 6510,
    "StartUpPosition": "default", "ShowInTaskbar": false, "BackColor": "0x00C0C0C0",
    "Picture": "thermometer.bmp"
  },
  "controls": [
    { "name": "Label1", "type": "Label", "left": 1845, "top": 1005, "width": 1275, "height": 285,
      "properties": { "Caption": "电线截面(mm2):", "Font": {"name": "Tahoma", "size": 8.25, "weight": 400} } },
    { "name": "Combo1", "type": "ComboBox", "left": 3165, "top": 945, "width": 1575, "height": 300,
      "properties": { "Text": "2.5", "List": ["1", "1.5", "2", "2.5", "3"], "TabIndex": 0 } },
    { "name": "TextA", "type": "TextBox", "left": 3165, "top": 1500, "width": 1575, "height": 300,
      "properties": { "TabIndex": 1 } },
    { "name": "Frame1", "type": "Frame", "left": 1800, "top": 3150, "width": 1680, "height": 510,
      "properties": { "Caption": "", "BackColor": 12632256 },
      "controls": [
        { "name": "Option1", "type": "OptionButton", "left": 225, "top": 180, "width": 600, "height": 240,
          "properties": { "Caption": "铜" } },
        { "name": "Option2", "type": "OptionButton", "left": 900, "top": 180, "width": 465, "height": 240,
          "properties": { "Caption": "铝", "Value": true } } ] },
    { "name": "FramTM", "type": "Frame", "left": 1800, "top": 4455, "width": 1215, "height": 705,
      "properties": { "Caption": "环境温度℃", "ForeColor": "0x000000C0" },
      "controls": [
        { "name": "TextTM", "type": "TextBox", "left": 360, "top": 270, "width": 510, "height": 285,
          "properties": { "Text": "25", "Locked": true, "ForeColor": "0x000000C0" } } ] },
    { "name": "Shape1", "type": "Shape", "left": 810, "top": 1620, "width": 225, "height": 3780,
      "properties": { "FillColor": "0x000000C0", "BorderVisible": false } },
    { "name": "ctrl_Pane1", "type": "Component", "progid": "panetest.Pane",
      "left": 0, "top": 0, "width": 495, "height": 375,
      "bag": { "caption": "Ampelor", "LEVEL": 7 } }
  ]
})";

// One temporary folder per test serves both as the settings folder for the private registry and as
// the home of the design files and their picture, so a test starts from a registration and files
// of its own.
class DesignTest : public ::testing::Test {
 protected:
  // An ASSERT that fails here makes the test framework skip the test's body, so no test runs
  // without the registered component and the picture. TearDown still runs.
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Has to come before the child process starts: regsvr inherits the environment, so it
    // registers the library in the same private place where this process later looks the class up.
    setenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path()).constData(), 1);
    QProcess regsvr;
    regsvr.start(REGSVR_PATH, {PANE_SERVER_PATH});
    // False also when the process could not be started or is still running after 30 seconds; the
    // exit code means something only once this has succeeded.
    ASSERT_TRUE(regsvr.waitForFinished(30000));
    ASSERT_EQ(regsvr.exitCode(), 0) << regsvr.readAllStandardError().toStdString();
    // An 8-bit picture with a palette, as the thermometer is.
    QImage pic(114, 443, QImage::Format_Indexed8);
    pic.setColorTable({qRgb(255, 255, 255), qRgb(192, 0, 0)});
    // In an indexed image the fill value is a palette index, not a colour: 1 picks the second
    // table entry, qRgb(192, 0, 0).
    pic.fill(1);
    // Saved next to the design files that write() makes, because kDesign names the picture without
    // a folder.
    ASSERT_TRUE(pic.save(dir.filePath("thermometer.bmp")));
  }
  // Destroys the form with its component while the environment variable still points at the
  // private folder and the folder still exists; dir deletes it later, when the fixture itself is
  // destroyed.
  void TearDown() override {
    form.reset();
    unsetenv("XDG_CONFIG_HOME");
  }
  // Returns the full path. The content is complete by the time the caller has it, as f's
  // destructor flushes and closes the file on the way out. EXPECT stands here because ASSERT needs
  // a function returning void. A second call with the same name replaces the earlier content.
  QString write(const QByteArray& json, const QString& name = "form1.json") {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(json);
    return f.fileName();
  }
  // Replaces the fixture's form, so a reference returned by an earlier call in the same test is
  // dead afterwards. A design error is not caught here: it leaves as an exception and fails the
  // test.
  Form& load(const QByteArray& json = kDesign) {
    form = std::make_unique<Form>("Form1");
    form->LoadDesign(write(json));
    return *form;
  }

  QTemporaryDir dir;
  std::unique_ptr<Form> form;
};

TEST_F(DesignTest, BuildsTheFormAndItsControls) {
  Form& f = load();
  EXPECT_EQ(f.Caption(), "Ductavo");
  EXPECT_TRUE(f.widget()->windowFlags() & Qt::FramelessWindowHint);
  // Exact comparison of floats works because these sizes are whole pixels: at 15 twips a pixel,
  // 6690 by 6510 is 446 by 434 pixels, so converting there and back loses nothing.
  EXPECT_EQ(f.ScaleWidth(), 6690.0f);
  EXPECT_EQ(f.ScaleHeight(), 6510.0f);
  EXPECT_EQ(f.BackColor(), platform::RGB(192, 192, 192));
  ASSERT_TRUE(f.Picture());
  EXPECT_EQ(f.Picture()->PixelWidth(), 114);
  // The picture keeps the depth of its file; a conversion to 32 bits while loading would show
  // here.
  EXPECT_EQ(f.Picture()->BitDepth(), 8);
  auto* label = f.Get<forms::Label>("label1");   // names are found regardless of case
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->Caption(), QString::fromUtf8("电线截面(mm2):"));
  EXPECT_EQ(label->FontSize(), 8.25);
  EXPECT_EQ(label->Left(), 1845.0f);
  auto* combo = f.Get<forms::ComboBox>("Combo1");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->Text(), "2.5");
  EXPECT_EQ(combo->ListCount(), 5);
  // The index counts from 0, so 4 is the last of the five entries.
  EXPECT_EQ(combo->List(4), "3");
  auto* frame = f.Get<forms::Frame>("Frame1");
  auto* opt2 = f.Get<forms::OptionButton>("Option2");
  ASSERT_NE(opt2, nullptr);
  // The form finds a nested control directly by its name, while Parent() gives the frame whose
  // "controls" array held it.
  EXPECT_EQ(opt2->Parent(), frame);
  EXPECT_TRUE(opt2->Value());
  EXPECT_FALSE(f.Get<forms::OptionButton>("Option1")->Value());
  auto* tm = f.Get<forms::TextBox>("TextTM");
  EXPECT_EQ(tm->Text(), "25");
  EXPECT_TRUE(tm->Locked());
  // The design's 0x000000C0 has red in its lowest byte: 0xC0 is 192, green and blue are 0.
  EXPECT_EQ(tm->ForeColor(), platform::RGB(192, 0, 0));
  EXPECT_EQ(f.Get<forms::Frame>("FramTM")->ForeColor(), platform::RGB(192, 0, 0));
  auto* bar = f.Get<forms::Shape>("Shape1");
  EXPECT_EQ(bar->FillColor(), platform::RGB(192, 0, 0));
  EXPECT_EQ(bar->Height(), 3780.0f);
}

// A centred form lies in the middle of the primary screen, which need not be at the desktop's
// corner: forms_two_screens runs this with the primary screen right of another one.
TEST_F(DesignTest, ACentredFormLiesInTheMiddleOfThePrimaryScreen) {
  QByteArray json(kDesign);
  // Works on the text, so it needs the pair spelled exactly as in kDesign. Without a match
  // replace() changes nothing, and the test would then measure the default position.
  json.replace(R"("StartUpPosition": "default")", R"("StartUpPosition": "center")");
  Form& f = load(json);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  // The whole screen counts, not availableGeometry(): room taken by panels does not shift the
  // centre.
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const QRect window = f.widget()->frameGeometry();
  // One pixel of slack, since centring a window and QRect::center() both halve whole numbers and
  // may round differently when a size is odd.
  EXPECT_LE(std::abs(window.center().x() - screen.center().x()), 1) << "window " << window.x() << "," << window.y()
      << " on the screen at " << screen.x() << "," << screen.y();
  EXPECT_LE(std::abs(window.center().y() - screen.center().y()), 1);
  EXPECT_EQ(f.widget()->screen(), QGuiApplication::primaryScreen());
}

TEST_F(DesignTest, TheTabKeyFollowsTabIndex) {
  Form& f = load();
  auto* tm = f.Get<forms::TextBox>("TextTM");
  // The design gives TextTM no TabIndex. Combo1 has 0 and TextA has 1, so 2 puts it directly
  // behind TextA.
  tm->setTabIndex(2);
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  f.widget()->activateWindow();
  // Keyboard focus needs an active window, so both waits come before SetFocus() and the key
  // presses.
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.widget()));
  auto* combo = f.Get<forms::ComboBox>("Combo1");
  combo->SetFocus();
  QTRY_VERIFY(combo->widget()->hasFocus());
  QTest::keyClick(combo->widget(), Qt::Key_Tab);
  QTRY_VERIFY(f.Get<forms::TextBox>("TextA")->widget()->hasFocus());
  // Created after Frame1's option buttons, reached right after TextA by its index.
  QTest::keyClick(f.Get<forms::TextBox>("TextA")->widget(), Qt::Key_Tab);
  QTRY_VERIFY(tm->widget()->hasFocus());
}

// load() cannot serve here, because it creates the form and reads the design in one call and
// leaves no moment in between to set a handler.
TEST_F(DesignTest, DesignDataRaisesNoEvents) {
  // Handlers set before loading see nothing of what the design data sets.
  form = std::make_unique<Form>("Form1");
  int events = 0;
  form->Load = [&] { ++events; };
  form->LoadDesign(write(kDesign));
  EXPECT_EQ(events, 0);
}

TEST_F(DesignTest, AComponentIsCreatedPlacedAndLoadsItsBag) {
  Form& f = load();
  // Two views of one control: Get() gives the surface that has a place and a size on the form,
  // Component() gives the object behind it, whose properties are reached by name.
  auto* surface = f.Get<forms::UserControl>("ctrl_Pane1");
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(surface->Width(), 495.0f);
  EXPECT_EQ(surface->Height(), 375.0f);
  com::ComPtr<com::IDispatch> pane = f.Component("CTRL_PANE1");
  ASSERT_TRUE(pane);
  // The bag's keys are found regardless of case.
  EXPECT_EQ(com::GetProperty(pane.get(), "Caption").toStr(), "Ampelor");
  EXPECT_EQ(com::GetProperty(pane.get(), "Level").toI2(), 7);
  // An unknown name gives a null pointer rather than an error.
  EXPECT_FALSE(f.Component("NoSuchControl"));
}

TEST_F(DesignTest, AComponentWithoutABagIsNew) {
  QJsonObject root = QJsonDocument::fromJson(kDesign).object();
  QJsonArray controls = root["controls"].toArray();
  // Qt's JSON getters hand out copies, so removing the bag changes only this copy. It has to be
  // put back into the array, and the array back into the root, before the root is written out.
  QJsonObject pane = controls.last().toObject();
  pane.remove("bag");
  controls.replace(controls.size() - 1, pane);
  root["controls"] = controls;
  Form& f = load(QJsonDocument(root).toJson());
  // The component's own starting values. They differ from the "Ampelor" and 7 in kDesign, so a bag
  // that slipped through would be noticed.
  EXPECT_EQ(com::GetProperty(f.Component("ctrl_Pane1").get(), "Caption").toStr(), "new pane");
  EXPECT_EQ(com::GetProperty(f.Component("ctrl_Pane1").get(), "Level").toI2(), 3);
}

TEST_F(DesignTest, ComponentEventsReachTheFormByNameAndIdentifier) {
  Form& f = load();
  std::vector<std::pair<QString, platform::DISPID>> seen;
  float x = -1;
  // x keeps the first argument of the latest event 1, so the 42.5 from Press is overwritten by the
  // mouse press that follows; event 6 leaves it alone.
  f.ComponentEvent = [&](const QString& control, platform::DISPID id, com::DispParams& args) {
    seen.emplace_back(control, id);
    if (id == 1) x = args.at(0).deref().toR4();
  };
  com::CallMethod(f.Component("ctrl_Pane1").get(), "Press", {com::Variant::R4(42.5f)});
  // The surface's piece pressed and clicked by the mouse.
  f.Show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.widget()));
  // The point (5, 6) lies on ctrl_Pane1, which starts at the form's corner and measures 33 by 25
  // pixels at 15 twips a pixel. The mouse goes to the native window, not to a widget, so the
  // toolkit has to find the piece under the pointer itself, as with real input.
  QTest::mouseMove(f.widget()->windowHandle(), QPoint(5, 6));
  QTest::mouseClick(f.widget()->windowHandle(), Qt::LeftButton, {}, QPoint(5, 6));
  // One event 1 from Press, then event 1 for the button going down and event 6 for the click. The
  // ASSERT guards the indexing below.
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], std::make_pair(QString("ctrl_Pane1"), 1));
  EXPECT_EQ(seen[1], std::make_pair(QString("ctrl_Pane1"), 1));
  EXPECT_EQ(seen[2], std::make_pair(QString("ctrl_Pane1"), 6));
  EXPECT_FLOAT_EQ(x, 5 * forms::Screen::TwipsPerPixelX());
}

// The handler runs inside the component's Press call, so an exception let through would travel up
// through the component to whoever called it. Press has to return normally and the text has to
// turn up on the error output instead.
TEST_F(DesignTest, AnErrorOfTheHostsEventHandlerIsReportedNotPropagated) {
  Form& f = load();
  f.ComponentEvent = [](const QString&, platform::DISPID, com::DispParams&) {
    throw platform::Error(platform::CTL_E_OVERFLOW, "Overflow in the handler");
  };
  ::testing::internal::CaptureStderr();
  EXPECT_NO_THROW(com::CallMethod(f.Component("ctrl_Pane1").get(), "Press", {com::Variant::R4(1)}));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Overflow in the handler"), std::string::npos);
}

TEST_F(DesignTest, ChangedPropertiesAreRecordedAndSavingWritesFreshBags) {
  Form& f = load();
  auto pane = f.Component("ctrl_Pane1");
  // Loading the bag sets properties too, but that does not count as a change.
  EXPECT_TRUE(f.ChangedProperties("ctrl_Pane1").empty());
  com::PutProperty(pane.get(), "Caption", com::Variant::Str("Saved"));
  // 3 is the value a new component starts with, so this is recorded as a change and yet has
  // nothing to save.
  com::PutProperty(pane.get(), "Level", com::Variant::I2(3));
  EXPECT_EQ(f.ChangedProperties("ctrl_Pane1"), (std::vector<platform::DISPID>{1, 2}));
  // Saving also empties the record of changes, so the record covers what happened since the last
  // save.
  const QByteArray saved = f.SaveDesign();
  EXPECT_TRUE(f.ChangedProperties("ctrl_Pane1").empty());
  const QJsonObject root = QJsonDocument::fromJson(saved).object();
  const QJsonObject bag = root["controls"].toArray().last().toObject()["bag"].toObject();
  // Level is back at its default, so the bag leaves it out.
  EXPECT_EQ(bag, (QJsonObject{{"caption", "Saved"}}));
  // The rest of the design data comes back as it was.
  EXPECT_EQ(root["properties"], QJsonDocument::fromJson(kDesign).object()["properties"]);
  // What was saved loads again.
  Form again("Form1");
  // Written into the same folder under another name, so the picture's bare file name still
  // resolves for the second form.
  again.LoadDesign(write(saved, "saved.json"));
  EXPECT_EQ(com::GetProperty(again.Component("ctrl_Pane1").get(), "Caption").toStr(), "Saved");
}

// Adds controls to a surface that already exists, nested ones included. They become children of
// the surface but are found through the form by name, like those of the form's own design.
TEST_F(DesignTest, AComponentsOwnPiecesFromDesignData) {
  Form& f = load();
  auto* surface = f.Get<forms::UserControl>("ctrl_Pane1");
  forms::LoadControlsDesignData(*surface, R"({"controls": [
      {"name": "pic_Extra", "type": "PictureBox", "left": 300, "top": 0, "width": 150, "height": 150,
       "properties": {"Visible": false, "BorderStyle": 0},
       "controls": [{"name": "img_Inner", "type": "Image", "properties": {"Stretch": true}}]}]})",
                                "pieces.json");
  auto* extra = f.Get<forms::PictureBox>("pic_Extra");
  ASSERT_NE(extra, nullptr);
  EXPECT_EQ(extra->Parent(), surface);
  EXPECT_FALSE(extra->Visible());
  EXPECT_TRUE(f.Get<forms::Image>("img_Inner")->Stretch());
  // Hidden: it takes no room in the see-through mask.
  EXPECT_FALSE(surface->widget()->mask().intersects(QRect(20, 0, 10, 10)));
}

// ---------------------------------------------------------------------------------------------
// Bad design data

struct BadCase {
  // Printed with a failure, since the generated test names carry just a number.
  const char* what;
  QByteArray json;
  const char* control;    // must be named in the message (empty: none)
  const char* property;   // must be named in the message (empty: none)
};

// The text goes inside the array unchanged, so it may hold several controls separated by commas,
// as the case with two controls of one name does.
QByteArray WithControl(const char* control) {
  return QByteArray(R"({"name": "Form1", "controls": [)") + control + "]}";
}

// Inherits the registration from DesignTest, which the cases with panetest.Pane need to get as far
// as their own error.
class BadDesign : public DesignTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadDesign, ThrowsAnErrorNamingFileControlAndProperty) {
  const BadCase& c = GetParam();
  form = std::make_unique<Form>("Form1");
  const QString path = write(c.json, "bad_form.json");
  try {
    form->LoadDesign(path);
    ADD_FAILURE() << c.what << ": no error";
  } catch (const platform::Error& e) {
    const std::string msg = e.what();
    EXPECT_NE(msg.find("bad_form.json"), std::string::npos) << c.what << ": " << msg;
    // An empty string starts with its terminating null, so the check is skipped for cases that
    // expect no name.
    if (*c.control) {
      // The name is searched for with its quotes; otherwise a short one such as a would be found
      // in almost any message.
      EXPECT_NE(msg.find(std::string("\"") + c.control + "\""), std::string::npos) << c.what << ": " << msg;
    }
    if (*c.property) {
      EXPECT_NE(msg.find(std::string("\"") + c.property + "\""), std::string::npos) << c.what << ": " << msg;
    }
    EXPECT_TRUE(platform::FAILED(e.code())) << c.what;
  }
}

// A few cases are less plain than they look. The form cases carry no "name", so "Form1" in the
// message comes from the constructor. "A" and "a" clash because names ignore case, and the second
// one is reported. Level is a 16-bit number, so 100000 does not fit. A part of a font is named
// with a dot, as Font.size. Tests are named by position, so a case inserted in the middle
// renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadDesign,
    ::testing::Values(
        BadCase{"malformed JSON", R"({"name": "Form1", "controls": [)", "", ""},
        BadCase{"not an object", "[1, 2]", "", ""},
        BadCase{"an unknown form property", R"({"properties": {"Colour": 1}})", "Form1", "Colour"},
        BadCase{"a form caption of the wrong kind", R"({"properties": {"Caption": 5}})", "Form1", "Caption"},
        BadCase{"a window state out of range", R"({"properties": {"WindowState": 3}})", "Form1", "WindowState"},
        BadCase{"a position without a manual start", R"({"properties": {"Left": 3}})", "Form1", "Left"},
        BadCase{"a missing picture", R"({"properties": {"Picture": "nothing.bmp"}})", "Form1", "Picture"},
        BadCase{"controls that are no array", R"({"controls": {"a": 1}})", "Form1", "controls"},
        BadCase{"an unknown type", WithControl(R"({"name": "X1", "type": "Slider"})"), "X1", "type"},
        BadCase{"an unknown property",
                WithControl(R"({"name": "Label1", "type": "Label", "properties": {"Text": "a"}})"), "Label1", "Text"},
        BadCase{"an unknown key", WithControl(R"({"name": "Label1", "type": "Label", "colour": 1})"), "Label1",
                "colour"},
        BadCase{"a caption of the wrong kind",
                WithControl(R"({"name": "Label1", "type": "Label", "properties": {"Caption": true}})"), "Label1",
                "Caption"},
        BadCase{"a colour that is no colour",
                WithControl(R"({"name": "Shape1", "type": "Shape", "properties": {"FillColor": "red"}})"), "Shape1",
                "FillColor"},
        BadCase{"a negative width", WithControl(R"({"name": "Text1", "type": "TextBox", "width": -1})"), "Text1",
                "width"},
        BadCase{"a size beyond any screen", WithControl(R"({"name": "Text1", "type": "TextBox", "height": 1e12})"),
                "Text1", "height"},
        BadCase{"a list with a number",
                WithControl(R"({"name": "Combo1", "type": "ComboBox", "properties": {"List": ["1", 2]}})"), "Combo1",
                "List"},
        BadCase{"a font of the wrong shape",
                WithControl(R"({"name": "Label1", "type": "Label", "properties": {"Font": {"size": "big"}}})"),
                "Label1", "Font.size"},
        BadCase{"two controls of one name",
                WithControl(R"({"name": "A", "type": "Label"}, {"name": "a", "type": "Shape"})"), "a", "name"},
        BadCase{"a control without a name", WithControl(R"({"type": "Label"})"), "", "name"},
        BadCase{"children under a control that holds none",
                WithControl(R"({"name": "Label1", "type": "Label", "controls": []})"), "Label1", "controls"},
        BadCase{"an unregistered class",
                WithControl(R"({"name": "ctrl1", "type": "Component", "progid": "nobody.Nothing"})"), "ctrl1",
                "progid"},
        BadCase{"a bag value the component cannot take",
                WithControl(R"({"name": "ctrl1", "type": "Component", "progid": "panetest.Pane",
                                "bag": {"Level": 100000}})"),
                "ctrl1", "bag"},
        BadCase{"a bag that is no object",
                WithControl(R"({"name": "ctrl1", "type": "Component", "progid": "panetest.Pane", "bag": [1]})"),
                "ctrl1", "bag"},
        BadCase{"properties beside a component's bag",
                WithControl(R"({"name": "ctrl1", "type": "Component", "progid": "panetest.Pane",
                                "properties": {"Caption": "x"}})"),
                "ctrl1", "Caption"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(DesignTest, NestingBeyondAnyFormIsRefused) {
  QByteArray json = R"({"name": "Form1", "controls": [)";
  // Builds well-formed JSON with 40 frames inside one another. The names run from F0 to F39, so
  // neither a duplicate name nor a syntax error can be what makes the load fail.
  for (int i = 0; i < 40; ++i) json += QStringLiteral(R"({"name": "F%1", "type": "Frame", "controls": [)").arg(i).toUtf8();
  for (int i = 0; i < 40; ++i) json += "]}";
  json += "]}";
  form = std::make_unique<Form>("Form1");
  EXPECT_THROW(form->LoadDesign(write(json)), platform::Error);
}

TEST_F(DesignTest, EveryTruncationOfGoodDataLoadsOrThrowsNeverCrashes) {
  const QByteArray good(kDesign);
  int errors = 0;
  // Steps through the text in bytes, starting with empty input, so a cut can fall inside a key, a
  // number or a multi-byte character. The complete text is not among the cuts. A new form for each
  // keeps one failed load from affecting the next.
  for (qsizetype n = 0; n < good.size(); n += 13) {
    Form f("Form1");
    try {
      forms::LoadDesignData(f, good.left(n), "cut.json");
    } catch (const platform::Error& e) {
      ++errors;
      EXPECT_NE(std::string(e.what()).find("cut.json"), std::string::npos);
    }
  }
  // Without this the test would also pass if the loader quietly accepted whatever it was given.
  EXPECT_GT(errors, 0);
}

TEST_F(DesignTest, AMissingFileIsAnErrorNamingIt) {
  form = std::make_unique<Form>("Form1");
  try {
    form->LoadDesign(dir.filePath("absent.json"));
    ADD_FAILURE() << "no error";
  } catch (const platform::Error& e) {
    EXPECT_NE(std::string(e.what()).find("absent.json"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace formstest
