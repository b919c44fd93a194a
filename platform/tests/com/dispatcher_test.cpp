// Table-driven dispatch on an object of the test itself: the accessor chosen by the flags,
// argument checks before any handler runs, and failures turned into status and exception info.
#include <platform/com.h>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::com;

namespace {

// Drives a dispatcher through a small object built from the table below and checks the status
// codes, exception details and stored values that come back. The table gives names, identifiers,
// accessors and types; Shape's constructor attaches handlers by identifier, and Shape passes name
// lookup, type information and calls to one Dispatcher holding both. Fixture tests go in through
// Invoke or the by-name helpers, then read the fields the handlers wrote. Identifier 6 has a row
// here but no handler, which a later test relies on. The remaining tests cover event sources with
// their sinks and the counts of live objects.
const InterfaceDesc kShape{
    "_Shape",
    MakeGuid(0x5A1E0001, 0x1111, 0x2222, 1, 2, 3, 4, 5, 6, 7, 8),
    TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION,
    {
        {"Value", DISPID_VALUE, MemberKind::Property, DISPATCH_PROPERTYGET, VT_BSTR, {}},
        {"Top", 1, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT, VT_I2, {}},
        {"Hidden", 2, MemberKind::Property, DISPATCH_PROPERTYPUT, VT_BOOL, {}},
        {"Owner", 3, MemberKind::Property, DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUTREF, VT_DISPATCH, {}},
        {"Move", 4, MemberKind::Method, 0, VT_EMPTY, {{"X", VT_R4, true}, {"y", VT_R4, false}}},
        {"Broken", 5, MemberKind::Method, 0, VT_EMPTY, {}},
        {"Unwired", 6, MemberKind::Method, 0, VT_EMPTY, {}},
        {"Throws", 7, MemberKind::Method, 0, VT_EMPTY, {}},
    }};

// Handlers keep what they receive in public fields, so a test can tell from them what a handler
// got. The lambdas capture this, which holds because the Dispatcher that stores them is a member
// and dies with the object.
class Shape final : public IDispatch, public RefCounted {
 public:
  Shape() : d_(kShape) {
    d_.on(DISPID_VALUE, [this](auto, auto&, Variant* r) { *r = Variant::Str("shape " + QString::number(top)); });
    // One handler serves both accessors of Top, so it must look at the flags to tell a write from
    // a read. A read may arrive with the method bit set too, which is why only the put is tested
    // for and the rest falls to the read.
    d_.on(1, [this](std::uint16_t f, DispParams& a, Variant* r) {
      if (f == DISPATCH_PROPERTYPUT) top = a.back().i2();  // already coerced to I2
      else *r = Variant::I2(top);
    });
    d_.on(2, [this](auto, DispParams& a, Variant*) { hidden = a.back().boolVal(); });
    d_.on(3, [this](std::uint16_t f, DispParams& a, Variant* r) {
      if (f == DISPATCH_PROPERTYPUTREF) owner = a.back().dispatch();
      else *r = Variant::Dispatch(owner);
    });
    // Arguments stand in declared order: a[0] is X, by reference and so reached through deref(),
    // and a[1] is y, by value.
    d_.on(4, [this](auto, DispParams& a, Variant*) {
      seenX = a[0].deref().r4();  // typed read: the target was coerced to R4
      seenY = a[1].r4();
      // Writes through the reference, so the caller's variable changes: 7 comes back as 14.
      a[0].deref() = Variant::R4(seenX * 2);
    });
    // Two kinds of failure: an Error that carries its own status, and below it a standard
    // exception that has none and is reported as E_FAIL.
    d_.on(5, [](auto, auto&, auto*) { throw Error(CTL_E_INVALIDPROPERTYVALUE, "Broken: bad value"); });
    d_.on(7, [](auto, auto&, auto*) { throw std::runtime_error("plain exception"); });
  }
  // The reference added here belongs to the caller, who must release it. The table's own
  // identifier is answered with the same IDispatch pointer, and a refused request leaves null in
  // the output.
  HRESULT QueryInterface(const IID& iid, void** out) override {
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kShape.iid) {
      *out = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  std::uint32_t AddRef() override { return AddRefImpl(); }
  std::uint32_t Release() override { return ReleaseImpl(); }
  HRESULT GetTypeInfo(ITypeInfo** out) override { return d_.GetTypeInfo(out); }
  HRESULT GetIDsOfNames(const QString& n, DISPID* id) override { return d_.GetIDsOfNames(n, id); }
  HRESULT Invoke(DISPID id, std::uint16_t f, DispParams& p, Variant* r, ExcepInfo* e) override {
    return d_.Invoke(id, f, p, r, e);
  }

  // The zero start values matter: the argument-check test takes top and seenX still being 0 as a
  // sign that no handler stored anything.
  std::int16_t top = 0;
  VARIANT_BOOL hidden = 0;
  ComPtr<IDispatch> owner;
  float seenX = 0, seenY = 0;

 private:
  Dispatcher d_;
};

// The test framework builds a new fixture for each test, so values left in the Shape by one test
// do not reach the next.
struct DispatcherTest : ::testing::Test {
  ComPtr<Shape> shape{new Shape};
  // Takes the arguments by value, so coercions made in the list itself are lost to the caller;
  // changes come back only through ByRef variants. A test that must inspect its list afterwards
  // calls Invoke directly.
  HRESULT Call(DISPID id, std::uint16_t flags, DispParams args, Variant* result = nullptr, ExcepInfo* ex = nullptr) {
    return shape->Invoke(id, flags, args, result, ex);
  }
};

}  // namespace

TEST_F(DispatcherTest, AccessorsFollowTheFlags) {
  // 12.5 lies halfway between two integers and goes to the even one, 12; rounding halves up would
  // give 13.
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYPUT, {Variant::Str("12.5")}), S_OK);  // coerced, even rounding
  EXPECT_EQ(shape->top, 12);
  Variant r;
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r, Variant::I2(12));
  EXPECT_EQ(Call(1, DISPATCH_PROPERTYGET | DISPATCH_METHOD, {}, &r), S_OK);  // "x = obj.Top"
  EXPECT_EQ(Call(2, DISPATCH_PROPERTYPUT, {Variant::I4(5)}), S_OK);
  // The 5 that was passed is not stored as it is: coercion to VT_BOOL turns a non-zero number into
  // VARIANT_TRUE.
  EXPECT_EQ(shape->hidden, VARIANT_TRUE);
  // A sink with an empty callback serves here simply as some object with IDispatch.
  auto owner = MakeEventSink({});
  EXPECT_EQ(Call(3, DISPATCH_PROPERTYPUTREF, {Variant::Dispatch(owner)}), S_OK);
  EXPECT_EQ(shape->owner.get(), owner.get());
  EXPECT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, &r), S_OK);
  EXPECT_EQ(r, Variant::Dispatch(owner));
}

TEST_F(DispatcherTest, AccessorsAMemberLacksAreNotFound) {
  // The text is matched against the end of the description, which leaves its beginning free.
  struct Case { DISPID id; std::uint16_t flags; DispParams args; const char* says; };
  const Case cases[] = {
      {2, DISPATCH_PROPERTYGET, {}, "cannot be read"},                            // put only
      {DISPID_VALUE, DISPATCH_PROPERTYPUT, {Variant::Str("x")}, "cannot be assigned"},  // get only
      {1, DISPATCH_PROPERTYPUTREF, {Variant()}, "cannot be assigned by reference"},  // no putref
      {3, DISPATCH_PROPERTYPUT, {Variant()}, "cannot be assigned"},               // object: putref only
      {3, 0, {}, "neither a read nor an assignment"},                             // no access asked for
      {4, DISPATCH_PROPERTYPUT, {Variant::I2(1)}, "is a method"},                 // a method
      {5, DISPATCH_PROPERTYGET, {}, "is a method"},                               // a method read as a property
      {99, DISPATCH_METHOD, {}, "has no member with identifier 0x00000063"},      // no such identifier
  };
  for (const auto& c : cases) {
    // Made anew for each case, so a description left by an earlier case cannot satisfy the check.
    ExcepInfo ex;
    EXPECT_EQ(Call(c.id, c.flags, c.args, nullptr, &ex), DISP_E_MEMBERNOTFOUND) << c.id << " " << c.flags;
    EXPECT_TRUE(ex.description.endsWith(QLatin1String(c.says))) << c.id << " " << c.flags << ": "
                                                                << ex.description.toStdString();
  }
}

TEST_F(DispatcherTest, ArgumentsAreCheckedBeforeTheHandlerRuns) {
  struct Case { DISPID id; std::uint16_t flags; DispParams args; HRESULT want; };
  // Starts at 1 so that a run of the Move handler would show: seenX would become 1 and x would
  // become 2. The cases hold its address, so it must outlive them.
  Variant x = Variant::R4(1);
  // Covers too few and too many arguments, text that is no number or truth value, a number where
  // an object is due, and 40000, which exceeds the 32767 a VT_I2 can hold.
  const Case cases[] = {
      {4, DISPATCH_METHOD, {Variant::ByRef(&x)}, DISP_E_BADPARAMCOUNT},
      {4, DISPATCH_METHOD, {Variant::ByRef(&x), Variant::R4(1), Variant::R4(1)}, DISP_E_BADPARAMCOUNT},
      {1, DISPATCH_PROPERTYGET, {Variant::I2(1)}, DISP_E_BADPARAMCOUNT},
      {1, DISPATCH_PROPERTYPUT, {}, DISP_E_BADPARAMCOUNT},
      {1, DISPATCH_PROPERTYPUT, {Variant::Str("abc")}, DISP_E_TYPEMISMATCH},
      {1, DISPATCH_PROPERTYPUT, {Variant::I4(40000)}, DISP_E_OVERFLOW},
      {4, DISPATCH_METHOD, {Variant::ByRef(&x), Variant::Str("wide")}, DISP_E_TYPEMISMATCH},
      {3, DISPATCH_PROPERTYPUTREF, {Variant::I4(1)}, DISP_E_TYPEMISMATCH},
      {2, DISPATCH_PROPERTYPUT, {Variant::Str("maybe")}, DISP_E_TYPEMISMATCH},
  };
  for (const auto& c : cases) {
    ExcepInfo ex;
    EXPECT_EQ(Call(c.id, c.flags, c.args, nullptr, &ex), c.want) << c.id << " " << c.args.size();
    // A refused argument is returned as its own status, not as DISP_E_EXCEPTION, yet the
    // description is filled in all the same.
    EXPECT_FALSE(ex.description.isEmpty());
  }
  EXPECT_EQ(shape->top, 0);
  EXPECT_EQ(shape->seenX, 0);
  EXPECT_EQ(x, Variant::R4(1));
}

TEST_F(DispatcherTest, ByReferenceArgumentsWriteBackAndByValueOnesDoNot) {
  // Both type and value of x change: the I2 7 becomes an R4 7 before the handler sees it, and the
  // handler then doubles it to 14.
  Variant x = Variant::I2(7);  // coerced in place to the declared single
  EXPECT_EQ(Call(4, DISPATCH_METHOD, {Variant::ByRef(&x), Variant::Str("2.5")}), S_OK);
  EXPECT_EQ(shape->seenX, 7.0f);
  EXPECT_EQ(shape->seenY, 2.5f);
  EXPECT_EQ(x, Variant::R4(14.0f));
  // A value given to a by-reference parameter reaches the handler through a temporary.
  DispParams args{Variant::R4(3), Variant::R4(0)};
  // The handler writes 6 to the temporary, so args[0] still holds 3 afterwards.
  EXPECT_EQ(shape->Invoke(4, DISPATCH_METHOD, args, nullptr, nullptr), S_OK);
  EXPECT_EQ(shape->seenX, 3.0f);
  EXPECT_EQ(args[0], Variant::R4(3));
}

TEST_F(DispatcherTest, HandlerFailuresBecomeExceptionInfo) {
  ExcepInfo ex;
  // The returned status says only that the handler failed; the handler's own code is found in
  // scode.
  EXPECT_EQ(Call(5, DISPATCH_METHOD, {}, nullptr, &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, CTL_E_INVALIDPROPERTYVALUE);
  EXPECT_EQ(ex.description, "Broken: bad value");
  EXPECT_EQ(ex.source, "_Shape");
  EXPECT_EQ(Call(7, DISPATCH_METHOD, {}, nullptr, &ex), DISP_E_EXCEPTION);
  EXPECT_EQ(ex.scode, E_FAIL);
  EXPECT_NE(ex.description.indexOf("plain exception"), -1);
  // A member that is described but has no handler is reported by status, not as an exception.
  EXPECT_EQ(Call(6, DISPATCH_METHOD, {}, nullptr, &ex), E_NOTIMPL);
  EXPECT_EQ(Call(5, DISPATCH_METHOD, {}), DISP_E_EXCEPTION);  // no ExcepInfo given: still no crash
}

TEST_F(DispatcherTest, LateBoundHelpersFindMembersByNameAndThrow) {
  PutProperty(shape.get(), "TOP", Variant::I4(33));
  EXPECT_EQ(GetProperty(shape.get(), "top"), Variant::I2(33));
  float xs = 0;
  Variant x = Variant::R4(1.5f);
  CallMethod(shape.get(), "move", {Variant::ByRef(&x), Variant::R4(0)});
  xs = x.r4();
  EXPECT_EQ(xs, 3.0f);
  // Depends on the 33 put into Top above, since the default member builds its text from that
  // field.
  EXPECT_EQ(InvokeById(shape.get(), DISPID_VALUE, DISPATCH_PROPERTYGET), Variant::Str("shape 33"));
  // An object's default member gives its value where one is wanted.
  EXPECT_EQ(Variant::Dispatch(ComPtr<IDispatch>(shape.get())).toStr(), "shape 33");
  // A try block is used because the code and text of the Error are checked; FAIL() ends the test
  // if nothing was thrown.
  try {
    GetProperty(shape.get(), "Width");
    FAIL();
  } catch (const Error& e) {
    // The by-name helper reports an unknown name with this code, whereas GetIDsOfNames itself
    // returns DISP_E_UNKNOWNNAME.
    EXPECT_EQ(e.code(), CTL_E_OBJECTDOESNTSUPPORT);
    EXPECT_NE(std::string(e.what()).find("Width"), std::string::npos);
  }
  try {
    CallMethod(shape.get(), "Broken");
    FAIL();
  } catch (const Error& e) {
    // The helper throws the handler's own code, taken out of the exception info, rather than
    // DISP_E_EXCEPTION.
    EXPECT_EQ(e.code(), CTL_E_INVALIDPROPERTYVALUE);
  }
  try {
    PutProperty(shape.get(), "Top", Variant::Str("abc"));
    FAIL();
  } catch (const Error& e) {
    EXPECT_EQ(e.code(), DISP_E_TYPEMISMATCH);
    EXPECT_NE(std::string(e.what()).find("Top"), std::string::npos) << e.what();
  }
  EXPECT_THROW(GetProperty(nullptr, "Top"), Error);
}

TEST_F(DispatcherTest, TypeInfoIsTheDescriptionDispatchUses) {
  ComPtr<ITypeInfo> ti;
  ASSERT_EQ(shape->GetTypeInfo(ti.put()), S_OK);
  // Compares addresses: the type information must refer to the table itself, not to a copy of it.
  EXPECT_EQ(&ti->Desc(), &kShape);
  for (const auto& m : ti->Desc().members) {
    // A value no member has, so a lookup that left it untouched would fail the comparison.
    DISPID id = 12345;
    EXPECT_EQ(shape->GetIDsOfNames(m.name.toUpper(), &id), S_OK);
    EXPECT_EQ(id, m.dispid);
  }
  DISPID id = 0;
  EXPECT_EQ(shape->GetIDsOfNames("Nope", &id), DISP_E_UNKNOWNNAME);
  // The variable started at 0, which is DISPID_VALUE, so a failed lookup must overwrite it or the
  // caller could call the default member by mistake.
  EXPECT_EQ(id, DISPID_UNKNOWN);
}

TEST(Events, SinksAreCalledInOrderAndFailuresDoNotStopOthers) {
  EventSource source(MakeGuid(0x5A1E0002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
  std::vector<std::string> calls;
  // Records the call before throwing, so the list shows that this sink was reached as well as the
  // one after it.
  auto first = MakeEventSink([&](DISPID id, DispParams& a) {
    calls.push_back("first " + std::to_string(id) + " " + std::to_string(a.size()));
    throw Error(E_FAIL, "a failing sink");
  });
  auto second = MakeEventSink([&](DISPID id, DispParams& a) {
    calls.push_back("second " + std::to_string(id));
    // The later Fire(6) passes no arguments, so the list may be empty here.
    if (!a.empty()) a[0].deref() = Variant::I2(99);  // written back into the source's argument
  });
  std::uint32_t c1 = 0, c2 = 0;
  ASSERT_EQ(source.point()->Advise(first.get(), &c1), S_OK);
  ASSERT_EQ(source.point()->Advise(second.get(), &c2), S_OK);
  EXPECT_NE(c1, c2);
  Variant button = Variant::I2(1);
  source.Fire(2, {Variant::ByRef(&button)});
  EXPECT_EQ(calls, (std::vector<std::string>{"first 2 1", "second 2"}));
  EXPECT_EQ(button, Variant::I2(99));
  EXPECT_EQ(source.point()->Unadvise(c1), S_OK);
  // A cookie is good for one Unadvise; using it again finds no connection.
  EXPECT_EQ(source.point()->Unadvise(c1), CONNECT_E_NOCONNECTION);
  calls.clear();
  source.Fire(6);
  EXPECT_EQ(calls, (std::vector<std::string>{"second 6"}));
  EXPECT_EQ(source.point()->Advise(nullptr, &c1), E_POINTER);
  IID iid;
  EXPECT_EQ(source.point()->GetConnectionInterface(&iid), S_OK);
  EXPECT_EQ(iid, MakeGuid(0x5A1E0002, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1));
}

TEST(Events, APointHeldAfterItsSourceDiesReachesNoSink) {
  ComPtr<IConnectionPoint> held;
  int calls = 0;
  auto sink = MakeEventSink([&](DISPID, DispParams&) { ++calls; });
  {
    EventSource source(IID_IDispatch);
    // Takes a reference of its own, so the point outlives the source, which dies at the end of
    // this block with the sink still connected.
    held = ComPtr<IConnectionPoint>(source.point());
    std::uint32_t c;
    held->Advise(sink.get(), &c);
    source.Fire(1);
  }
  EXPECT_EQ(calls, 1);
  IID iid;
  EXPECT_EQ(held->GetConnectionInterface(&iid), S_OK);
}

// Does nothing; its address marks code that belongs to the test program, as the address of
// LiveObjects marks the platform library.
void ThisProgram() {}

TEST(RefCounted, LiveObjectsAreCountedPerProcessAndPerModule) {
  const void* platformCode = reinterpret_cast<const void*>(&LiveObjects);
  const void* testCode = reinterpret_cast<const void*>(&ThisProgram);
  // Objects may already be alive at this point, so the checks below compare against these starting
  // counts.
  const std::size_t all = LiveObjects(), inPlatform = LiveObjectsIn(platformCode),
                    inTest = LiveObjectsIn(testCode);
  {
    auto bag = PropertyBag::Create();  // made by the platform's code
    EXPECT_EQ(LiveObjects(), all + 1);
    EXPECT_EQ(LiveObjectsIn(platformCode), inPlatform + 1);
    ComPtr<Shape> here(new Shape);  // made by this program's code
    EXPECT_EQ(LiveObjectsIn(testCode), inTest + 1);
    ComPtr<ITypeInfo> ti;
    here->GetTypeInfo(ti.put());  // counts against the module of the description it refers to
    EXPECT_EQ(LiveObjectsIn(testCode), inTest + 2);
    EXPECT_EQ(LiveObjectsIn(platformCode), inPlatform + 1);
    // The bag, the Shape and the type information make three: one counted for the platform and two
    // for this program.
    EXPECT_EQ(LiveObjects(), all + 3);
  }
  EXPECT_EQ(LiveObjects(), all);
  EXPECT_EQ(LiveObjectsIn(platformCode), inPlatform);
  EXPECT_EQ(LiveObjectsIn(testCode), inTest);
}
