// Variants and the automation conversion rules between their types.
#include <platform/com.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include <locale.h>

namespace platform::com {

namespace {

// Turns loosely typed variants into the type a caller asks for, and compares them. Factories tag a
// value; exact accessors hand it out only when the tag fits, while the to… conversions accept
// other types too. Those conversions first pass through Plain, which follows references and asks
// objects for their default member, and numeric ones then mostly meet in toR8, with the shared
// rounding helpers checking integer ranges. changeType picks the conversion by target type.
// Failures leave as thrown errors, not as return values.
[[noreturn]] void Mismatch(const char* wanted) {
  throw Error(CTL_E_TYPEMISMATCH, std::string("Type mismatch (") + wanted + " wanted)");
}

// Serves the accessors that never convert, and carries a different error code from Mismatch, so a
// handler can tell a wrong tag from a failed conversion.
[[noreturn]] void ExactMismatch(const char* wanted, VARTYPE had) {
  throw Error(DISP_E_TYPEMISMATCH, std::string("Type mismatch: ") + wanted + " wanted, variant type " +
                                       std::to_string(had) + " given");
}

// A number in a text, as the runtime reads it: surrounding blanks allowed, "." as decimal point,
// an optional exponent, or a hexadecimal 32-bit pattern after "&H" or "0x". Anything else is no
// number.
std::optional<double> NumberFromText(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  if (t.startsWith(u"&H", Qt::CaseInsensitive) || t.startsWith(u"0x", Qt::CaseInsensitive)) {
    QStringView digits = QStringView(t).mid(2);
    // Eight hex digits fill 32 bits, so a ninth is refused rather than cut off.
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    std::uint32_t pattern = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    // The pattern is read as signed: "&HFFFFFFFF" gives -1, while "&HFFFF" gives 65535.
    return static_cast<double>(static_cast<std::int32_t>(pattern));
  }
  QByteArray latin = t.toLatin1();
  const char* b = latin.constData();
  const char* e = b + latin.size();
  if (*b == '+') ++b;  // from_chars takes no plus sign
  double v = 0;
  auto res = std::from_chars(b, e, v, std::chars_format::general);
  // The whole text has to be consumed: "12abc" stops at the "a" and is no number. An out-of-range
  // result passes here because its end pointer is still valid; it is settled further down.
  if (res.ptr != e || (res.ec != std::errc() && res.ec != std::errc::result_out_of_range))
    return std::nullopt;
  // from_chars reads "inf" and "nan"; the runtime does not.
  for (const char* p = b; p != e; ++p)
    if ((*p >= 'a' && *p <= 'z' && *p != 'e') || (*p >= 'A' && *p <= 'Z' && *p != 'E'))
      return std::nullopt;
  if (res.ec == std::errc::result_out_of_range) {
    // A number all the same, only beyond a double: too large overflows, too small is zero. The C
    // library's reader says which (in the C locale, where "." is the decimal point).
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    const std::string digits(b, e);
    const double r = c ? strtod_l(digits.c_str(), nullptr, c) : 0.0;
    if (!c || std::isinf(r)) ThrowOverflow("number");
    return r;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// Up to 7 (single) or 15 (double) significant digits, trailing zeros dropped, an exponent only
// for very large or small values, written "1E+20" as the runtime writes it.
QString ShortestText(double v, int maxDigits) {
  // Negative zero also compares equal to 0, so it is written without a sign.
  if (v == 0) return QStringLiteral("0");
  return QString::number(v, 'g', maxDigits).toUpper();
}

constexpr int kMaxDefaultMemberDepth = 8;

// Invokes the object's default member without arguments. Depth starts at 1 and grows with each
// object that yields another object, so eight in a row are followed and the ninth is a mismatch;
// an object that returns itself therefore cannot recurse forever.
Variant DefaultValueOf(const Variant& v, int depth) {
  if (depth > kMaxDefaultMemberDepth) Mismatch("value");
  ComPtr<IDispatch> d = v.dispatch();
  if (!d) throw Error(CTL_E_OBJECTREQUIRED, "Object required");
  Variant out;
  DispParams none;
  ExcepInfo ex;
  HRESULT h = d->Invoke(DISPID_VALUE, DISPATCH_PROPERTYGET | DISPATCH_METHOD, none, &out, &ex);
  // The object's own error code and description are passed on; other failures only say that no
  // value could be had.
  if (h == DISP_E_EXCEPTION) throw Error(ex.scode, ex.description.toStdString());
  if (FAILED(h)) Mismatch("value");
  // The result is returned by value, since the local it may live in ends here.
  return out.deref();
}

// A plain value for conversion: by-reference followed, objects replaced by their default member.
Variant Plain(const Variant& v, int depth = 0) {
  // Only VT_DISPATCH is resolved. A VT_UNKNOWN stays as it is and ends as a mismatch in the
  // conversions to numbers, booleans and text.
  const Variant& d = v.deref();
  if (d.vt() == VT_DISPATCH) return Plain(DefaultValueOf(d, depth + 1), depth + 1);
  return d;
}

}  // namespace

Variant Variant::I2(std::int16_t v) { Variant x; x.vt_ = VT_I2; x.u_.i2 = v; return x; }
Variant Variant::I4(std::int32_t v) { Variant x; x.vt_ = VT_I4; x.u_.i4 = v; return x; }
Variant Variant::R4(float v) { Variant x; x.vt_ = VT_R4; x.u_.r4 = v; return x; }
Variant Variant::R8(double v) { Variant x; x.vt_ = VT_R8; x.u_.r8 = v; return x; }
Variant Variant::Bool(bool v) { Variant x; x.vt_ = VT_BOOL; x.u_.i2 = ToVariantBool(v); return x; }
Variant Variant::Str(const QString& v) { Variant x; x.vt_ = VT_BSTR; x.s_ = v; return x; }
Variant Variant::Dispatch(const ComPtr<IDispatch>& v) {
  Variant x;
  x.vt_ = VT_DISPATCH;
  // The IDispatch pointer is stored as its IUnknown base without a query; dispatch() relies on
  // this when it casts straight back.
  x.obj_ = ComPtr<IUnknown>(v.get());
  return x;
}
Variant Variant::Unknown(const ComPtr<IUnknown>& v) {
  Variant x;
  x.vt_ = VT_UNKNOWN;
  x.obj_ = v;
  return x;
}
Variant Variant::Error(HRESULT scode) { Variant x; x.vt_ = VT_ERROR; x.u_.i4 = scode; return x; }
Variant Variant::ByRef(Variant* target) {
  // Within members the namespace must be spelled out, because plain Error finds the factory
  // Variant::Error.
  if (!target) throw platform::Error(E_POINTER, "by-reference argument without a target");
  Variant x;
  x.vt_ = VT_BYREF;
  // Only the address is kept, so the target must outlive every variant that refers to it.
  x.u_.ref = target;
  return x;
}

Variant& Variant::deref() {
  Variant* v = this;
  for (int i = 0; v->vt_ == VT_BYREF; ++i) {
    // Up to 17 references are followed; a longer chain, or one that loops back on itself, throws.
    if (i > 16) throw platform::Error(E_INVALIDARG, "by-reference chain too long");
    v = v->u_.ref;
  }
  return *v;
}
const Variant& Variant::deref() const { return const_cast<Variant*>(this)->deref(); }

std::int16_t Variant::i2() const {
  const Variant& d = deref();
  if (d.vt_ != VT_I2) ExactMismatch("I2", d.vt_);
  return d.u_.i2;
}
std::int32_t Variant::i4() const {
  const Variant& d = deref();
  if (d.vt_ != VT_I4) ExactMismatch("I4", d.vt_);
  return d.u_.i4;
}
float Variant::r4() const {
  const Variant& d = deref();
  if (d.vt_ != VT_R4) ExactMismatch("R4", d.vt_);
  return d.u_.r4;
}
double Variant::r8() const {
  const Variant& d = deref();
  if (d.vt_ != VT_R8) ExactMismatch("R8", d.vt_);
  return d.u_.r8;
}
VARIANT_BOOL Variant::boolVal() const {
  const Variant& d = deref();
  if (d.vt_ != VT_BOOL) ExactMismatch("BOOL", d.vt_);
  return d.u_.i2;
}
// The reference points into this variant, or into its by-reference target, and is good only while
// that one lives unchanged.
const QString& Variant::str() const {
  const Variant& d = deref();
  if (d.vt_ != VT_BSTR) ExactMismatch("BSTR", d.vt_);
  return d.s_;
}
ComPtr<IDispatch> Variant::dispatch() const {
  const Variant& d = deref();
  if (d.vt_ == VT_EMPTY) return {};
  if (d.vt_ == VT_DISPATCH) return ComPtr<IDispatch>(static_cast<IDispatch*>(d.obj_.get()));
  // An object without IDispatch gives null here instead of an error; changeType tells that case
  // from a null object.
  if (d.vt_ == VT_UNKNOWN) return d.obj_.As<IDispatch>(IID_IDispatch);
  ExactMismatch("DISPATCH", d.vt_);
}
ComPtr<IUnknown> Variant::unknown() const {
  const Variant& d = deref();
  if (d.vt_ == VT_EMPTY) return {};
  if (d.vt_ == VT_DISPATCH || d.vt_ == VT_UNKNOWN) return d.obj_;
  ExactMismatch("UNKNOWN", d.vt_);
}
HRESULT Variant::scode() const {
  const Variant& d = deref();
  if (d.vt_ != VT_ERROR) ExactMismatch("ERROR", d.vt_);
  return d.u_.i4;
}

// An empty variant counts as 0, but empty text is a mismatch, as are null, error and unknown
// variants.
double Variant::toR8() const {
  Variant p = Plain(*this);
  switch (p.vt_) {
    case VT_EMPTY: return 0.0;
    case VT_I2:
    case VT_BOOL: return p.u_.i2;
    case VT_I4:
    case VT_UI1: return p.u_.i4;
    case VT_R4: return p.u_.r4;
    case VT_R8: return p.u_.r8;
    case VT_BSTR: {
      if (auto n = NumberFromText(p.s_)) return *n;
      Mismatch("number");
    }
    default: Mismatch("number");
  }
}

std::int16_t Variant::toI2() const {
  Variant p = Plain(*this);
  if (p.vt_ == VT_I2 || p.vt_ == VT_BOOL) return p.u_.i2;
  // Converting p rather than *this keeps an object's default member from being invoked twice.
  // Halves round to even before the range check: 2.5 gives 2, 32767.4 gives 32767, and 32767.5
  // becomes 32768 and overflows.
  return RoundToInt16(p.toR8(), "16-bit integer");
}

std::int32_t Variant::toI4() const {
  Variant p = Plain(*this);
  if (p.vt_ == VT_I4 || p.vt_ == VT_UI1) return p.u_.i4;
  return RoundToInt32(p.toR8(), "32-bit integer");
}

float Variant::toR4() const {
  double d = toR8();
  // The check comes before the cast, which is undefined for finite values outside the range of
  // float. Infinities and NaN pass through unchanged.
  if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) ThrowOverflow("single");
  return static_cast<float>(d);
}

bool Variant::toBool() const {
  Variant p = Plain(*this);
  if (p.vt_ == VT_BSTR) {
    QString t = p.s_.trimmed();
    // The words are tried before numbers, so "true" and "-1" both give true; text that is neither
    // is a mismatch.
    if (t.compare(u"True", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"False", Qt::CaseInsensitive) == 0) return false;
    if (auto n = NumberFromText(t)) return *n != 0.0;
    Mismatch("boolean");
  }
  return p.toR8() != 0.0;
}

QString Variant::toStr() const {
  Variant p = Plain(*this);
  switch (p.vt_) {
    case VT_EMPTY: return {};
    case VT_I2: return QString::number(p.u_.i2);
    case VT_I4:
    case VT_UI1: return QString::number(p.u_.i4);
    // Seven digits hide the noise of widening: a single 0.1 is about 0.10000000149 as a double,
    // yet shows as "0.1".
    case VT_R4: return ShortestText(p.u_.r4, 7);
    case VT_R8: return ShortestText(p.u_.r8, 15);
    case VT_BOOL: return p.u_.i2 ? QStringLiteral("True") : QStringLiteral("False");
    case VT_BSTR: return p.s_;
    default: Mismatch("text");
  }
}

Variant Variant::changeType(VARTYPE vt) const {
  switch (vt) {
    case VT_EMPTY: return {};
    case VT_I2: return I2(toI2());
    case VT_I4: return I4(toI4());
    case VT_R4: return R4(toR4());
    case VT_R8: return R8(toR8());
    case VT_BOOL: return Bool(toBool());
    case VT_BSTR: return Str(toStr());
    // Follows references only; an object stays an object and its default member is not invoked.
    case VT_VARIANT: return deref();
    case VT_UI1: {
      std::int32_t n = RoundToInt32(toR8(), "byte");
      // Rounding comes first, so -0.5 becomes 0 and fits, while 255.5 becomes 256 and overflows.
      if (n < 0 || n > 255) ThrowOverflow("byte");
      Variant x;
      x.vt_ = VT_UI1;
      x.u_.i4 = n;
      return x;
    }
    case VT_DISPATCH: {
      const Variant& d = deref();
      if (d.vt_ == VT_EMPTY || d.vt_ == VT_DISPATCH) return Dispatch(d.dispatch());
      if (d.vt_ == VT_UNKNOWN) {
        ComPtr<IDispatch> p = d.dispatch();
        // A null result from a non-null object means it offers no IDispatch; a null unknown simply
        // becomes a null dispatch.
        if (!p && d.obj_) Mismatch("object");
        return Dispatch(p);
      }
      Mismatch("object");
    }
    case VT_UNKNOWN: {
      const Variant& d = deref();
      if (d.vt_ == VT_EMPTY || d.vt_ == VT_DISPATCH || d.vt_ == VT_UNKNOWN) return Unknown(d.obj_);
      Mismatch("object");
    }
    case VT_NULL: {
      Variant x;
      x.vt_ = VT_NULL;
      return x;
    }
    case VT_ERROR: {
      const Variant& d = deref();
      if (d.vt_ == VT_ERROR) return d;
      return Error(toI4());
    }
    default: Mismatch("a supported type");
  }
}

namespace {

// COM promises one fixed pointer per object only for IUnknown, so pointers to different interfaces
// are compared through it. The address is for comparison alone, as the queried reference is
// released on return.
const void* Identity(const ComPtr<IUnknown>& p) {
  if (!p) return nullptr;
  ComPtr<IUnknown> id = p.As<IUnknown>(IID_IUnknown);
  return id ? static_cast<const void*>(id.get()) : static_cast<const void*>(p.get());
}

}  // namespace

bool operator==(const Variant& a0, const Variant& b0) {
  const Variant& a = a0.deref();
  const Variant& b = b0.deref();
  // Nothing is converted: I2 1 and I4 1 differ, and so do a dispatch and an unknown variant of the
  // same object.
  if (a.vt_ != b.vt_) return false;
  switch (a.vt_) {
    case VT_EMPTY:
    case VT_NULL: return true;
    case VT_I2:
    case VT_BOOL: return a.u_.i2 == b.u_.i2;
    case VT_I4:
    case VT_UI1:
    case VT_ERROR: return a.u_.i4 == b.u_.i4;
    case VT_R4: return a.u_.r4 == b.u_.r4;
    case VT_R8: return a.u_.r8 == b.u_.r8;
    case VT_BSTR: return a.s_ == b.s_;
    case VT_DISPATCH:
    case VT_UNKNOWN: return Identity(a.obj_) == Identity(b.obj_);
    // A type not listed above is unequal even to itself.
    default: return false;
  }
}

}  // namespace platform::com
