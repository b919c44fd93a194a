// The container's property bag: case-blind keys, defaults, left-out defaults and the JSON form.
#include <platform/com.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::com;

// One bag takes three writes under two distinct names, so two entries remain in the order the keys
// were first written.
TEST(PropertyBag, KeysAreLowerCaseAndFoundRegardlessOfCase) {
  auto bag = PropertyBag::Create();
  ASSERT_EQ(bag->Write("MaximizeBtn", Variant::Bool(false)), S_OK);
  ASSERT_EQ(bag->Write("CAPTION", Variant::Str("Ampelor")), S_OK);
  // The second write of caption succeeds and replaces the text, but keeps the entry in its place:
  // index 1 still holds the key, and the read below gives "again".
  ASSERT_EQ(bag->Write("caption", Variant::Str("again")), S_OK);  // the same key
  ASSERT_EQ(bag->Entries().size(), 2u);
  EXPECT_EQ(bag->Entries()[0].first, "maximizebtn");
  EXPECT_EQ(bag->Entries()[1].first, "caption");
  // The stored form, all capitals and the spelling used for writing must all reach the same entry.
  for (const char* k : {"maximizebtn", "MAXIMIZEBTN", "MaximizeBtn"}) {
    Variant v;
    EXPECT_EQ(bag->Read(k, &v), S_OK) << k;
    EXPECT_EQ(v, Variant::Bool(false)) << k;
  }
  EXPECT_EQ(bag->ReadProperty("Caption", Variant::Str("default")), Variant::Str("again"));
  Variant v;
  // Read reports a missing key through its result code, whereas ReadProperty hands back the
  // caller's default.
  EXPECT_EQ(bag->Read("SkinPath", &v), E_INVALIDARG);
  // Caption is present here, so the null output pointer is the only reason for this call to fail.
  EXPECT_EQ(bag->Read("Caption", nullptr), E_POINTER);
}

TEST(PropertyBag, ReadGivesTheDefaultForAMissingKey) {
  auto bag = PropertyBag::Create();
  EXPECT_EQ(bag->ReadProperty("CaptionTop", Variant::I2(195)), Variant::I2(195));
  Variant def = Variant::Str("x");
  // This default refers to def instead of holding the text, so def has to stay alive during the
  // call.
  EXPECT_EQ(bag->ReadProperty("SkinPath", Variant::ByRef(&def)), Variant::Str("x"));
  EXPECT_FALSE(bag->ReadProperty("SkinPath", def).isByRef());
}

// Each row gives a value, its default and whether WriteProperty should keep an entry. Numeric
// kinds are compared across types, so I2 195 equals I4 195, while text "0" and number 0 differ and
// are stored.
TEST(PropertyBag, WriteLeavesOutAValueEqualToItsDefault) {
  struct Case { Variant value, def; bool stored; };
  const Case cases[] = {
      {Variant::Bool(true), Variant::Bool(true), false},
      {Variant::Bool(false), Variant::Bool(true), true},
      {Variant::I2(195), Variant::I2(195), false},
      {Variant::I2(0), Variant::I2(195), true},      // a new instance's CaptionTop
      {Variant::I2(195), Variant::I4(195), false},   // numbers compare by value
      {Variant::Bool(true), Variant::I2(-1), false}, // True is -1
      {Variant::Color(0), Variant::I4(0), false},
      {Variant::R4(1.5f), Variant::R8(1.5), false},
      {Variant::Str(""), Variant::Str("dir\\Skins\\razud"), true},  // an empty SkinPath
      {Variant::Str("Caption"), Variant::Str("caption"), true},    // texts compare exactly
      {Variant::Str("0"), Variant::I2(0), true},
  };
  for (const auto& c : cases) {
    // A fresh bag for each row keeps an entry stored by an earlier row from answering for this
    // one.
    auto bag = PropertyBag::Create();
    bag->WriteProperty("Key", c.value, c.def);
    EXPECT_EQ(bag->Contains("key"), c.stored) << c.value.toStr().toStdString() << " vs " << c.def.toStr().toStdString();
    if (c.stored) {
      // The empty default differs from every stored value in the table, so a match proves that the
      // value came from the bag.
      EXPECT_EQ(bag->ReadProperty("key", {}), c.value);
    }
  }
  // Writing the default removes what was stored before.
  auto bag = PropertyBag::Create();
  bag->WriteProperty("CaptionTop", Variant::I2(10), Variant::I2(195));
  ASSERT_TRUE(bag->Contains("captiontop"));
  // The different spelling shows that removal finds its entry without regard to case: 10 was
  // stored, 195 equals the default, and the key disappears.
  bag->WriteProperty("CAPTIONTOP", Variant::I2(195), Variant::I2(195));
  EXPECT_FALSE(bag->Contains("captiontop"));
}

// Write reports a refusal as a result code and WriteProperty throws an Error. After all four
// refused calls the bag must still be empty, so a refusal leaves no partial entry.
TEST(PropertyBag, RefusesWhatCannotPersist) {
  auto bag = PropertyBag::Create();
  auto sink = MakeEventSink([](DISPID, DispParams&) {});
  EXPECT_EQ(bag->Write("Form", Variant::Dispatch(sink)), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(bag->Write("Ratio", Variant::R8(NAN)), E_INVALIDARG);
  EXPECT_EQ(bag->Write("", Variant::I2(1)), E_INVALIDARG);
  EXPECT_THROW(bag->WriteProperty("Form", Variant::Dispatch(sink), Variant()), Error);
  EXPECT_TRUE(bag->Entries().empty());
}

TEST(PropertyBag, JsonFormRoundTrips) {
  auto bag = PropertyBag::Create();
  bag->Write("MaximizeBtn", Variant::Bool(false));
  bag->Write("Caption", Variant::Str("电线 \"quoted\" \\ tab\t"));
  bag->Write("CaptionTop", Variant::I2(-300));
  // As an unsigned number this is 2147483653, above the signed 32-bit maximum of 2147483647, so
  // the check after parsing goes through toColor instead of comparing variant types.
  bag->Write("BackColor", Variant::Color(0x80000005));
  bag->Write("Ratio", Variant::R4(0.1f));
  bag->Write("Big", Variant::R8(1e20));
  bag->Write("SkinPath", Variant::Str(""));
  QByteArray text = bag->ToJson();
  auto back = PropertyBag::FromJson(text);
  // This must stop the test on a mismatch, because the next check indexes the first entry.
  ASSERT_EQ(back->Entries().size(), bag->Entries().size()) << text.toStdString();
  // The order of first writing survives; numbers come back as whole 32-bit or double values.
  EXPECT_EQ(back->Entries()[0].first, "maximizebtn");
  EXPECT_EQ(back->ReadProperty("maximizebtn", {}), Variant::Bool(false));
  EXPECT_EQ(back->ReadProperty("caption", {}).str(), QString::fromUtf8("电线 \"quoted\" \\ tab\t"));
  EXPECT_EQ(back->ReadProperty("captiontop", {}).toI2(), -300);
  EXPECT_EQ(back->ReadProperty("backcolor", {}).toColor(), 0x80000005u);
  // Parsing does not bring back the R4 type, so the value is narrowed again, and that must give
  // exactly the float that was written.
  EXPECT_EQ(back->ReadProperty("ratio", {}).toR4(), 0.1f);
  EXPECT_EQ(back->ReadProperty("big", {}).toR8(), 1e20);
  // An empty text is a stored value, not a missing key; if it were lost, the read would give
  // "default".
  EXPECT_EQ(back->ReadProperty("skinpath", Variant::Str("default")), Variant::Str(""));
  // The comparison starts from the parsed bag, whose number types have already settled, and checks
  // that another round trip leaves the text unchanged.
  EXPECT_EQ(back->ToJson(), PropertyBag::FromJson(back->ToJson())->ToJson());
}

TEST(PropertyBag, BadJsonIsAnErrorNamingWhatIsWrong) {
  struct Case { const char* text; const char* mentions; };
  const Case cases[] = {
      {"", "malformed"},
      {"[1, 2]", "object"},
      {"{\"caption\": [1]}", "caption"},
      {"{\"caption\": {\"a\": 1}}", "caption"},
      {"{\"Caption\": 1, \"CAPTION\": 2}", "twice"},
      {"{\"caption\": \"unterminated}", "malformed"},
      {"{\"a\": 1,}", "malformed"},
      {"{\"a\": 01}", "malformed"},
      {"{\"a\": 1e999}", "malformed"},
      {"{\"a\": \"\\ud800\"}", "malformed"},
      {"{\"a\": 1} trailing", "malformed"},
      {"\xff\xfe{}", "malformed"},
      {"{\"a\": \"\xc3\x28\"}", "malformed"},
  };
  for (const auto& c : cases) {
    try {
      PropertyBag::FromJson(QByteArray(c.text));
      // Reaching this line means the text was parsed; the failure is recorded and the remaining
      // rows still run.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const Error& e) {
      EXPECT_EQ(e.code(), E_INVALIDARG);
      EXPECT_NE(std::string(e.what()).find(c.mentions), std::string::npos) << c.text << " -> " << e.what();
    }
  }
  // Deep nesting is refused, not a stack overflow.
  QByteArray deep = "{\"a\": " + QByteArray(100000, '[') + QByteArray(100000, ']') + "}";
  EXPECT_THROW(PropertyBag::FromJson(deep), Error);
  EXPECT_EQ(PropertyBag::FromJson("  {}  ")->Entries().size(), 0u);
  // A JSON null creates an entry holding an empty Variant, so the key counts as present and the
  // default of 1 is not used.
  EXPECT_EQ(PropertyBag::FromJson("{\"a\": null}")->ReadProperty("a", Variant::I2(1)), Variant());
}

// Lower-casing alone does not make every case variant equal: U+03D6 upper-cases to U+03A0, whose
// lower case is U+03C0. Keys are matched by case folding, so every variant still finds the key.
TEST(PropertyBag, KeysMatchByCaseFoldingNotOnlyLowerCase) {
  auto bag = PropertyBag::FromJson("{\"max\xcf\x96\": true}");
  const QString key = bag->Entries().at(0).first;
  // The upper-case key ends in U+03A0. Lower-casing that gives U+03C0, not the original U+03D6, so
  // only a folded comparison finds it.
  EXPECT_TRUE(bag->Contains(key.toUpper()));
  EXPECT_EQ(bag->ReadProperty(key.toUpper(), Variant::Bool(false)), Variant::Bool(true));
  // Both names fold to the same key, so the object gives one key twice and is refused.
  EXPECT_THROW(PropertyBag::FromJson("{\"max\xcf\x96\": true, \"MAX\xce\xa0\": false}"), Error);
}

TEST(PropertyBag, NegativeZeroIsWrittenBackAsZero) {
  auto bag = PropertyBag::FromJson("{\"cp\": -0e-4}");
  // The default of 7 separates a parsed zero from a missing key, and the expected I4 shows that
  // the exponent form still becomes a whole number.
  EXPECT_EQ(bag->ReadProperty("cp", Variant::I4(7)), Variant::I4(0));
  EXPECT_EQ(PropertyBag::FromJson(bag->ToJson())->ToJson(), bag->ToJson());
}
