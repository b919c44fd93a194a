// Framique registered and unregistered by the real regsvr into a registry of the test's own: every
// entry a host relies on, exactly those removed again, the version data, the type information
// against what dispatch answers, and unloading once nothing is alive.
#include "skin_host.h"

#include "framique_ids.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <dlfcn.h>

namespace {

using namespace skintest;
using com::Registry;
using com::Variant;

// Google Test builds a new fixture object for each test, so each one works in a fresh temporary
// directory and starts from a registry without leftovers of the test before.
class RegistrationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Static storage keeps these arguments valid after SetUp returns; as plain locals they would
    // vanish while the toolkit may still refer to them.
    static int argc = 1;
    static char name[] = "framique_registration_test";
    static char* argv[] = {name, nullptr};
    static bool initialized = false;
    // SetUp runs once per test but the process needs the toolkit only once, so a flag that
    // outlives the fixture guards the call.
    if (!initialized) forms::Initialize(argc, argv);
    initialized = true;
    ASSERT_TRUE(dir_.isValid());
    // Set before a test body touches the registry. The environment is process-wide and inherited
    // by child processes, so a program started later sees the same directory.
    qputenv("XDG_CONFIG_HOME", dir_.path().toLocal8Bit());
  }
  // A missing value turns into readable text, so a comparison fails with a clear message instead
  // of dereferencing an empty optional.
  static QString Str(const std::optional<Variant>& v) { return v ? v->toStr() : QStringLiteral("<missing>"); }
  // Registered paths are compared as plain text, so symbolic links and relative parts have to be
  // resolved first. For a file that does not exist, Qt returns an empty string here.
  static QString Path() { return QFileInfo(LibraryPath()).canonicalFilePath(); }

  QTemporaryDir dir_;
};

QString G(const com::GUID& g) { return com::GuidToString(g); }

TEST_F(RegistrationTest, WritesEveryEntryOfTheClassTheTypeLibraryAndBothInterfaces) {
  ASSERT_EQ(RunRegsvr({LibraryPath()}), 0);
  const QString clsid = com::ClsidKey(framique::CLSID_ctrl_SkinableForm);
  const QString libid = G(framique::LIBID_quillane);
  const QString progId = QString::fromLatin1(kProgId);
  // An empty value name means the key's default value, as in the ProgID row; a named row such as
  // ThreadingModel checks a value stored beside the default one.
  struct Entry {
    QString key, value, expected;
  };
  // The expectations are text even where they look numeric, such as "0" or "2", because Str turns
  // the stored variant into a string before the comparison. The class names its ProgID and the
  // ProgID names the class, so both directions of the lookup are covered.
  const std::vector<Entry> entries = {
      {clsid + "\\ProgID", "", progId},
      {clsid + "\\InprocServer32", "", Path()},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ToolboxBitmap32", "", Path() + ", 30000"},
      {clsid + "\\MiscStatus", "", "0"},
      {clsid + "\\MiscStatus\\1", "", "131473"},
      {clsid + "\\TypeLib", "", libid},
      {clsid + "\\Version", "", "1.0"},
      {progId + "\\CLSID", "", G(framique::CLSID_ctrl_SkinableForm)},
      {"TypeLib\\" + libid + "\\1.0", "", "quillane"},
      {"TypeLib\\" + libid + "\\1.0\\0\\linux", "", Path()},
      {"TypeLib\\" + libid + "\\1.0\\FLAGS", "", "2"},
      {"Interface\\" + G(framique::IID__ctrl_SkinableForm), "", "_ctrl_SkinableForm"},
      {"Interface\\" + G(framique::IID__ctrl_SkinableForm) + "\\TypeLib", "", libid},
      {"Interface\\" + G(framique::IID__ctrl_SkinableForm) + "\\TypeLib", "Version", "1.0"},
      {"Interface\\" + G(framique::DIID___ctrl_SkinableForm), "", "__ctrl_SkinableForm"},
      {"Interface\\" + G(framique::DIID___ctrl_SkinableForm) + "\\TypeLib", "", libid},
      {"Interface\\" + G(framique::DIID___ctrl_SkinableForm) + "\\TypeLib", "Version", "1.0"},
  };
  // EXPECT rather than ASSERT lets one run report every wrong entry, with its key and value name.
  for (const auto& e : entries)
    EXPECT_EQ(Str(Registry::GetValue(e.key, e.value)), e.expected) << e.key.toStdString() << " " << e.value.toStdString();
  // Only the presence of this key is checked, since no row of the table above expects a value in
  // it.
  EXPECT_TRUE(Registry::KeyExists(clsid + "\\Control"));
  EXPECT_TRUE(Registry::KeyExists(clsid));
  EXPECT_TRUE(Registry::KeyExists(progId));
  // The lookup yields an optional, and an empty optional never equals a GUID, so a failed lookup
  // fails here without a separate check.
  EXPECT_EQ(com::ClsidFromProgId(progId), framique::CLSID_ctrl_SkinableForm);
}

TEST_F(RegistrationTest, UnregisteringRemovesExactlyWhatRegisteringWrote) {
  // Another class's entries, written before, under the same top-level keys.
  Registry::Modify([](Registry::Key& root) {
    // These seeds share CLSID, Interface and TypeLib with the control's entries. An unregistration
    // that deleted a whole top-level key, rather than its own subkey, would take them along.
    Registry::CreateKey(root, "CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32")
        .values[QString()] = Variant::Str("libOther.so");
    Registry::CreateKey(root, "Interface\\{11111111-2222-3333-4444-666666666666}").values[QString()] =
        Variant::Str("IOther");
    Registry::CreateKey(root, "TypeLib\\{11111111-2222-3333-4444-777777777777}\\1.0").values[QString()] =
        Variant::Str("other");
    Registry::CreateKey(root, "other.Thing\\CLSID").values[QString()] =
        Variant::Str("{11111111-2222-3333-4444-555555555555}");
  });
  // Taken after the seeding, so the snapshot includes the other class and the final comparison
  // notices its loss as well as any leftover.
  const QByteArray before = Registry::Serialize(Registry::Read());
  ASSERT_EQ(RunRegsvr({LibraryPath()}), 0);
  // Guards the final comparison: if registering wrote nothing, before and after would match
  // without proving anything.
  EXPECT_NE(Registry::Serialize(Registry::Read()), before);
  // Registering again writes the same entries once.
  const QByteArray once = Registry::Serialize(Registry::Read());
  // A second registration must replace, not append; a duplicated or changed entry would alter the
  // serialized bytes.
  ASSERT_EQ(RunRegsvr({LibraryPath()}), 0);
  EXPECT_EQ(Registry::Serialize(Registry::Read()), once);

  ASSERT_EQ(RunRegsvr({"/u", LibraryPath()}), 0);
  // Comparing the whole serialized registry catches leftovers that a list of expected keys would
  // miss.
  EXPECT_EQ(Registry::Serialize(Registry::Read()), before);
  EXPECT_FALSE(Registry::KeyExists(com::ClsidKey(framique::CLSID_ctrl_SkinableForm)));
  EXPECT_FALSE(com::ClsidFromProgId(QString::fromLatin1(kProgId)).has_value());
}

// A library registered later under the same ProgID owns that name: unregistering Framique then
// keeps the ProgID naming the other class, and removes it while it names Framique's own.
TEST_F(RegistrationTest, UnregisteringKeepsTheProgIdWhenItNamesAnotherClassNow) {
  const QString progId = QString::fromLatin1(kProgId);
  const QString other = QStringLiteral("{11111111-2222-3333-4444-555555555555}");
  // The three cases run in one test and so share one registry; each pass registers, perhaps
  // renames, unregisters and cleans up before the next.
  const struct {
    const char* what;
    QString named;    // what the ProgID's CLSID holds at unregistering; empty: left as written
    bool kept;
  } cases[] = {
      {"naming Framique's class", QString(), false},
      {"naming another class", other, true},
      {"naming Framique's class, in other case", G(framique::CLSID_ctrl_SkinableForm).toLower(), false},
  };
  // For the lower-case row, the stored text differs from the usual spelling but names the same
  // GUID. A case-sensitive text comparison would take it for another class and leave the ProgID
  // behind, whereas the row expects it gone.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(RunRegsvr({LibraryPath()}), 0);
    // The change must fall between registering and unregistering: made earlier, registration would
    // write its own class over it.
    if (!c.named.isEmpty())
      Registry::Modify([&](Registry::Key& root) {
        Registry::SetValue(Registry::CreateKey(root, progId + "\\CLSID"), QString(), Variant::Str(c.named));
      });
    ASSERT_EQ(RunRegsvr({"/u", LibraryPath()}), 0);
    // The class key goes in all three cases; only the fate of the ProgID depends on whom it names.
    EXPECT_FALSE(Registry::KeyExists(com::ClsidKey(framique::CLSID_ctrl_SkinableForm)));
    EXPECT_EQ(Registry::KeyExists(progId), c.kept);
    // Survival of the key is not enough: its CLSID must still hold the other class, untouched.
    if (c.kept) {
      EXPECT_EQ(Str(Registry::GetValue(progId + "\\CLSID", "")).toStdString(), c.named.toStdString());
    }
    // Removes the ProgID that the second case leaves behind, so the third starts without it. In
    // the other cases it should be gone already.
    Registry::Modify([&](Registry::Key& root) { Registry::DeleteKeyTree(root, progId); });
  }
}

// Key and value names are found regardless of case, so entries another tool (or a person) wrote
// in other case are the same entries: registering replaces them and the registry stays readable.
TEST_F(RegistrationTest, RegisteringOverEntriesWrittenInOtherCaseReplacesThem) {
  // Kept in lower case to the end, so the later lookups also go through the spelling that
  // registration did not use.
  const QString clsid = com::ClsidKey(framique::CLSID_ctrl_SkinableForm).toLower();
  const QString itf = ("interface\\" + G(framique::IID__ctrl_SkinableForm) + "\\typelib").toLower();
  Registry::Modify([&](Registry::Key& root) {
    // Both the key and the value name differ in case from what registration writes. Were
    // "threadingmodel" and "ThreadingModel" kept as two values, "Both" could survive beside
    // "Apartment".
    Registry::CreateKey(root, clsid + "\\inprocserver32").values[QStringLiteral("threadingmodel")] =
        Variant::Str("Both");
    Registry::CreateKey(root, itf).values[QStringLiteral("VERSION")] = Variant::Str("0.9");
  });
  ASSERT_EQ(RunRegsvr({LibraryPath()}), 0);
  // Fatal on failure, because the lookups below need a registry that can be read.
  ASSERT_NO_THROW(Registry::Read()) << "the registry file must stay readable";
  EXPECT_EQ(Str(Registry::GetValue(clsid + "\\InprocServer32", "ThreadingModel")), "Apartment");
  EXPECT_EQ(Str(Registry::GetValue(itf, "Version")), "1.0");
  EXPECT_EQ(RunRegsvr({LibraryPath()}), 0) << "registering again works";
  // Goes the whole way from ProgID to a live object, which shows that the merged entries still
  // lead to the library.
  EXPECT_NO_THROW(com::CreateObject(QString::fromLatin1(kProgId)));
  ASSERT_EQ(RunRegsvr({"/u", LibraryPath()}), 0);
  // The key existed before registration, yet it goes too: under case-insensitive names it is the
  // control's own key.
  EXPECT_FALSE(Registry::KeyExists(clsid));
}

TEST_F(RegistrationTest, VersionDataIsTwoPointZeroAndSelfRegistering) {
  // RTLD_NOW resolves the library's function references at load, so an unresolved one fails here
  // with a message from dlerror instead of at some later call.
  void* lib = dlopen(LibraryPath().toLocal8Bit().constData(), RTLD_NOW);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* entry : {"DllRegisterServer", "DllUnregisterServer", "DllGetClassObject", "DllCanUnloadNow"})
    EXPECT_NE(dlsym(lib, entry), nullptr) << entry;
  auto version = reinterpret_cast<com::DllGetVersionDataFn>(dlsym(lib, "DllGetVersionData"));
  // Fatal, since the next line calls through this pointer.
  ASSERT_NE(version, nullptr);
  const com::VersionData* v = version();
  // Only index 0 is 2, so both versions read 2, 0, 0, 0. The texts below are separate fields and
  // are checked separately.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v->fileVersion[i], i == 0 ? 2 : 0);
    EXPECT_EQ(v->productVersion[i], i == 0 ? 2 : 0);
  }
  EXPECT_STREQ(v->fileVersionText, "2.00");
  EXPECT_STREQ(v->productVersionText, "2.00");
  EXPECT_TRUE(v->selfRegister);
  // Closed last, because v was handed out by the library and its data may go with it.
  dlclose(lib);
}

TEST_F(RegistrationTest, AClassOfAnotherIdentityIsNotAvailable) {
  void* lib = dlopen(LibraryPath().toLocal8Bit().constData(), RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  auto get = reinterpret_cast<com::DllGetClassObjectFn>(dlsym(lib, "DllGetClassObject"));
  // A non-null start value makes the check below meaningful: the failed call has to clear the
  // pointer itself. It is never dereferenced.
  void* out = reinterpret_cast<void*>(1);
  // The type library's identifier serves as a GUID that the library knows but that names no class.
  EXPECT_EQ(get(framique::LIBID_quillane, com::IID_IClassFactory, &out), platform::CLASS_E_CLASSNOTAVAILABLE);
  EXPECT_EQ(out, nullptr);
  com::IClassFactory* factory = nullptr;
  ASSERT_EQ(get(framique::CLSID_ctrl_SkinableForm, com::IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            platform::S_OK);
  // No aggregation: the control is always its own outer object.
  void* obj = nullptr;
  // The factory stands in as the outer object only because a non-null pointer is needed to request
  // aggregation.
  EXPECT_EQ(factory->CreateInstance(reinterpret_cast<com::IUnknown*>(factory), com::IID_IUnknown, &obj),
            platform::CLASS_E_NOAGGREGATION);
  // Released before dlclose, because the code of Release lives in the library.
  factory->Release();
  dlclose(lib);
}

// ---------------------------------------------------------------------------------------------
// The type information a host reads, against the published table and against dispatch.

struct MemberRow {
  const char* name;
  DISPID id;
  com::MemberKind kind;
  std::uint16_t accessors;
  com::VARTYPE type;                 // property value type
  std::vector<com::ParamDesc> params;  // method parameters
};

// These are bit flags joined with |, so G_ | P_ is a property that can be read and assigned by
// value, while R_ adds or replaces assignment by reference.
constexpr std::uint16_t G_ = com::DISPATCH_PROPERTYGET, P_ = com::DISPATCH_PROPERTYPUT,
                        R_ = com::DISPATCH_PROPERTYPUTREF;
using K = com::MemberKind;

// Shared by the mouse events and the two caption mouse methods. Names are compared exactly, so the
// capital "X" beside the small "y" matters; the last field of each entry marks it as passed by
// reference.
std::vector<com::ParamDesc> Mouse() {
  return {{"Button", com::VT_I2, true}, {"Shift", com::VT_I2, true}, {"X", com::VT_R4, true},
          {"y", com::VT_R4, true}};
}

// Row order is part of the expectation, as the comparison goes index by index. The irregular rows
// need care: RESVV and MaxVV have no getter, v_oForm is assigned only by reference, and v_iMouseX
// is a variant with three accessors while v_iMouseY is a plain VT_I2.
const std::vector<MemberRow>& Members() {
  static const std::vector<MemberRow> rows = {
      {"v_bMaximizeBtn", id::v_bMaximizeBtn, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"v_bMinimizeBtn", id::v_bMinimizeBtn, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"v_sCaption", id::v_sCaption, K::Property, G_ | P_, com::VT_BSTR, {}},
      {"v_sSkinPath", id::v_sSkinPath, K::Property, G_ | P_, com::VT_BSTR, {}},
      {"v_oBackColor", id::v_oBackColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"v_oForeColor", id::v_oForeColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"v_iCaptionTop", id::v_iCaptionTop, K::Property, G_ | P_, com::VT_I2, {}},
      {"v_oCaptionColor", id::v_oCaptionColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"v_bSystemIcon", id::v_bSystemIcon, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"v_bAllowResizing", id::v_bAllowResizing, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"v_iMouseX", id::v_iMouseX, K::Property, G_ | P_ | R_, com::VT_VARIANT, {}},
      {"v_iMouseY", id::v_iMouseY, K::Property, G_ | P_, com::VT_I2, {}},
      {"v_bResizing", id::v_bResizing, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"v_oForm", id::v_oForm, K::Property, G_ | R_, com::VT_DISPATCH, {}},
      {"LoadSkin", id::LoadSkin, K::Method, 0, com::VT_EMPTY, {{"m_Form", com::VT_DISPATCH, true}}},
      {"Refresh", id::Refresh, K::Method, 0, com::VT_EMPTY, {}},
      {"RESVV", id::RESVV, K::Property, P_, com::VT_BOOL, {}},
      {"MaxVV", id::MaxVV, K::Property, P_, com::VT_BOOL, {}},
      {"MaximizeBtn", id::MaximizeBtn, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"MinimizeBtn", id::MinimizeBtn, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"Caption", id::Caption, K::Property, G_ | P_, com::VT_BSTR, {}},
      {"SkinPath", id::SkinPath, K::Property, G_ | P_, com::VT_BSTR, {}},
      {"BackColor", id::BackColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"ForeColor", id::ForeColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"CaptionTop", id::CaptionTop, K::Property, G_ | P_, com::VT_I2, {}},
      {"CaptionColor", id::CaptionColor, K::Property, G_ | P_, com::VT_I4, {}},
      {"SystemIcon", id::SystemIcon, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"AllowResizing", id::AllowResizing, K::Property, G_ | P_, com::VT_BOOL, {}},
      {"pic_CenterCaption_MouseDown", id::pic_CenterCaption_MouseDown, K::Method, 0, com::VT_EMPTY, Mouse()},
      {"pic_CenterCaption_MouseMove", id::pic_CenterCaption_MouseMove, K::Method, 0, com::VT_EMPTY, Mouse()},
      {"AddSystemTrayIcon", id::AddSystemTrayIcon, K::Method, 0, com::VT_EMPTY,
       {{"m_Form", com::VT_DISPATCH, true}, {"m_Tooltip", com::VT_BSTR, true}}},
      {"RemoveSystemTrayIcon", id::RemoveSystemTrayIcon, K::Method, 0, com::VT_EMPTY,
       {{"m_Form", com::VT_DISPATCH, true}}},
  };
  return rows;
}

void ExpectParams(const std::vector<com::ParamDesc>& got, const std::vector<com::ParamDesc>& want,
                  const char* member) {
  // Stops this helper before the loop could index past the end of got. A fatal assertion returns
  // only from the function it stands in, so the calling test continues with its next member.
  ASSERT_EQ(got.size(), want.size()) << member;
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(got[i].name, want[i].name) << member;
    EXPECT_EQ(got[i].type, want[i].type) << member << " " << want[i].name.toStdString();
    EXPECT_EQ(got[i].byRef, want[i].byRef) << member << " " << want[i].name.toStdString();
  }
}

// Creates one control through its ProgID and asks it for its type information, so the tests
// compare what a host would get from a live object. A fatal failure in SetUp makes Google Test
// skip the test body.
class TypeInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EnsureRegistered();
    auto unk = com::CreateObject(QString::fromLatin1(kProgId));
    // obj_ holds its own reference, which keeps the control alive after the local unk goes out of
    // scope.
    obj_ = unk.As<com::IDispatch>(com::IID_IDispatch);
    ASSERT_TRUE(obj_);
    ASSERT_EQ(obj_->GetTypeInfo(info_.put()), platform::S_OK);
    ASSERT_TRUE(info_);
  }
  com::ComPtr<com::IDispatch> obj_;
  com::ComPtr<com::ITypeInfo> info_;
};

TEST_F(TypeInfoTest, LibraryClassAndInterfacesCarryTheirNamesFlagsAndIdentities) {
  const com::TypeLibDesc* lib = info_->Library();
  ASSERT_NE(lib, nullptr);
  EXPECT_EQ(lib->name, "quillane");
  EXPECT_EQ(lib->helpString, "quillane");
  EXPECT_EQ(lib->libid, framique::LIBID_quillane);
  EXPECT_EQ(lib->majorVersion, 1);
  EXPECT_EQ(lib->minorVersion, 0);
  EXPECT_EQ(lib->lcid, 0x409u);
  // Flags are tested by bit rather than by equality, so additional flags would not fail here.
  EXPECT_TRUE(lib->flags & com::LIBFLAG_FCONTROL);
  // Fatal, because the next line takes element 0.
  ASSERT_EQ(lib->coclasses.size(), 1u);
  const com::CoClassDesc* cls = lib->coclasses[0];
  EXPECT_EQ(cls->name, "ctrl_SkinableForm");
  EXPECT_EQ(cls->clsid, framique::CLSID_ctrl_SkinableForm);
  EXPECT_TRUE(cls->flags & com::TYPEFLAG_FCONTROL);

  const com::InterfaceDesc& itf = info_->Desc();
  // Compares addresses, not contents: the description obtained from the object must be the very
  // one the class names as its default interface.
  EXPECT_EQ(&itf, cls->defaultInterface);
  EXPECT_EQ(itf.name, "_ctrl_SkinableForm");
  EXPECT_EQ(itf.iid, framique::IID__ctrl_SkinableForm);
  // Testing one flag at a time lets the message show in hexadecimal which one is missing.
  for (auto flag : {com::TYPEFLAG_FDUAL, com::TYPEFLAG_FHIDDEN, com::TYPEFLAG_FNONEXTENSIBLE,
                    com::TYPEFLAG_FOLEAUTOMATION})
    EXPECT_TRUE(itf.flags & flag) << std::hex << flag;

  const com::InterfaceDesc* ev = cls->defaultSource;
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->name, "__ctrl_SkinableForm");
  EXPECT_EQ(ev->iid, framique::DIID___ctrl_SkinableForm);
  EXPECT_TRUE(ev->flags & com::TYPEFLAG_FHIDDEN);
  EXPECT_TRUE(ev->flags & com::TYPEFLAG_FNONEXTENSIBLE);
  EXPECT_FALSE(ev->flags & com::TYPEFLAG_FDUAL) << "the event interface is dispatch-only";
  EXPECT_EQ(lib->interfaces.size(), 2u);
}

TEST_F(TypeInfoTest, TheDefaultInterfaceHasThe32MembersInOrderWithTheirIdentifiersAndTypes) {
  const auto& members = info_->Desc().members;
  // The equal sizes asserted here are what makes indexing Members() with i valid below.
  ASSERT_EQ(members.size(), Members().size());
  for (size_t i = 0; i < members.size(); ++i) {
    const MemberRow& want = Members()[i];
    const com::MemberDesc& got = members[i];
    EXPECT_EQ(got.name, want.name) << "member " << i + 1;
    EXPECT_EQ(got.dispid, want.id) << want.name;
    EXPECT_EQ(got.kind, want.kind) << want.name;
    // Accessors and value type mean something only for a property, parameters only for a method.
    if (want.kind == K::Property) {
      EXPECT_EQ(got.accessors, want.accessors) << want.name;
      EXPECT_EQ(got.valueType, want.type) << want.name;
    } else {
      ExpectParams(got.params, want.params, want.name);
    }
  }
}

TEST_F(TypeInfoTest, TheEventInterfaceHasTheEightEventsByIdentifier) {
  const com::InterfaceDesc* ev = info_->Library()->coclasses[0]->defaultSource;
  const std::vector<std::pair<const char*, DISPID>> want = {
      {"Click", 1}, {"MouseMove", 2}, {"MouseDown", 3}, {"MouseUp", 4},
      {"SysIconClick", 5}, {"clClick", 6}, {"sysClick", 7}, {"Refresh", 8}};
  ASSERT_EQ(ev->members.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(ev->members[i].name, want[i].first);
    EXPECT_EQ(ev->members[i].dispid, want[i].second);
    // Identifiers 2 to 4 are MouseMove, MouseDown and MouseUp. MouseUp with 4 expects the four
    // mouse parameters, while SysIconClick with 5 expects an empty list.
    const bool mouse = want[i].second >= 2 && want[i].second <= 4;
    ExpectParams(ev->members[i].params, mouse ? Mouse() : std::vector<com::ParamDesc>{}, want[i].first);
  }
}

TEST_F(TypeInfoTest, DispatchAnswersEveryMemberTheTypeInformationNames) {
  for (const com::MemberDesc& m : info_->Desc().members) {
    DISPID got = 0;
    EXPECT_EQ(obj_->GetIDsOfNames(m.name, &got), platform::S_OK) << m.name.toStdString();
    EXPECT_EQ(got, m.dispid) << m.name.toStdString();
    // Names are found regardless of case, as late-bound hosts spell them.
    EXPECT_EQ(obj_->GetIDsOfNames(m.name.toUpper(), &got), platform::S_OK);
    EXPECT_EQ(got, m.dispid);
    // Methods stop here: calling one would run it, and some need arguments.
    if (m.kind != K::Property) continue;
    com::DispParams none;
    com::Variant value;
    com::ExcepInfo ex;
    const HRESULT h = obj_->Invoke(m.dispid, com::DISPATCH_PROPERTYGET, none, &value, &ex);
    // v_oForm, for example, has G_ and must answer S_OK even though this control was never sited.
    // RESVV has only P_, so reading it must report that no such member exists.
    if (m.accessors & G_)
      EXPECT_EQ(h, platform::S_OK) << m.name.toStdString();
    else
      EXPECT_EQ(h, platform::DISP_E_MEMBERNOTFOUND) << m.name.toStdString() << " is write-only";
  }
  // Checks the failing side of the lookup, so a dispatcher that accepted any name could not pass.
  DISPID unknown = 0;
  EXPECT_EQ(obj_->GetIDsOfNames("NoSuchMember", &unknown), platform::DISP_E_UNKNOWNNAME);
}

TEST(UnloadTest, TheLibraryMayUnloadOnlyWhenNothingOfItIsAlive) {
  EnsureRegistered();
  // A handle of the test's own keeps the library mapped, so canUnload stays callable after the
  // controls are gone.
  void* lib = dlopen(LibraryPath().toLocal8Bit().constData(), RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  auto canUnload = reinterpret_cast<com::DllCanUnloadNowFn>(dlsym(lib, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  {
    auto obj = com::CreateObject(QString::fromLatin1(kProgId));
    ASSERT_TRUE(obj);
    // S_FALSE is a success code in COM, so the exact value is compared; a mere test for success
    // could not tell it from S_OK.
    EXPECT_EQ(canUnload(), platform::S_FALSE);
    // Created before the first is released, so at least one control lives throughout and the
    // answer must not change to S_OK in between.
    auto second = com::CreateObject(QString::fromLatin1(kProgId));
    obj.reset();
    EXPECT_EQ(canUnload(), platform::S_FALSE) << "one control is still alive";
  }
  // The end of the block released the second control, the last object this test held.
  EXPECT_EQ(canUnload(), platform::S_OK);
  dlclose(lib);
}

// A host that sites the control on a form of its own may let go of the control before the form:
// the pieces and the handlers the control gave them (the library's code) stay on that form until
// it goes. Meanwhile the library must not be unloaded, or the next click on a piece, or the form's
// end, runs code that is no longer there.
TEST(UnloadTest, PiecesLeftOnAFormKeepTheLibraryLoadedUntilTheFormGoes) {
  EnsureRegistered();
  // Declared outside the block below, so the form outlives both the control and its site.
  auto form = std::make_unique<forms::Form>(QStringLiteral("SitingHost"));
  {
    auto control = com::CreateObject(QString::fromLatin1(kProgId)).As<forms::IControl>(com::IID_IOleControl);
    ASSERT_TRUE(control);
    // The name given to the site is the one under which the control's surface is looked up on the
    // form afterwards.
    com::ComPtr<TestSite> site(new TestSite(form.get(), QStringLiteral("ctrl_SkinableForm1")));
    ASSERT_EQ(control->SetSite(site.get()), platform::S_OK);
  }
  form->Show();
  // Finding the surface after the control's release shows that the form, not the control, keeps
  // the pieces.
  auto* surface = form->Get<forms::UserControl>(QStringLiteral("ctrl_SkinableForm1"));
  ASSERT_NE(surface, nullptr);
  EXPECT_EQ(com::FreeUnusedLibraries(), 0) << "the pieces' handlers are still on the form";
  // The control is gone: the surface's handlers run and do nothing.
  QTest::mouseClick(surface->widget(), Qt::LeftButton, {}, QPoint(200, 200));
  // Destroys the form with its pieces and their handlers, so surface must not be used from here
  // on.
  form.reset();
  // The result goes from 0 to 1 with the form's end as the only change, which ties the earlier
  // refusal to what was left on it.
  EXPECT_EQ(com::FreeUnusedLibraries(), 1) << "nothing of the library is left";
}

}  // namespace
