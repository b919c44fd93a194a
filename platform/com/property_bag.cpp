// The container's property store: case-blind keys, defaults left out, and a JSON text form.
#include <platform/com.h>

#include "json.h"

#include <cmath>

namespace platform::com {

namespace {

bool IsNumeric(VARTYPE t) {
  return t == VT_I2 || t == VT_I4 || t == VT_R4 || t == VT_R8 || t == VT_BOOL || t == VT_UI1;
}

// Whether a value equals its default, as the store decides it: numbers (booleans among them,
// True being -1) by numeric value whatever their width, texts exactly, empty with empty.
bool SameAsDefault(const Variant& a0, const Variant& b0) {
  const Variant& a = a0.deref();
  const Variant& b = b0.deref();
  if (IsNumeric(a.vt()) && IsNumeric(b.vt())) return a.toR8() == b.toR8();
  return a == b;
}

// What the store can keep: texts, numbers and booleans (and empty). Objects do not persist.
HRESULT Storable(const Variant& v) {
  switch (v.vt()) {
    case VT_EMPTY:
    case VT_I2:
    case VT_I4:
    case VT_UI1:
    case VT_BOOL:
    case VT_BSTR: return S_OK;
    case VT_R4: return std::isfinite(v.r4()) ? S_OK : E_INVALIDARG;
    case VT_R8: return std::isfinite(v.r8()) ? S_OK : E_INVALIDARG;
    default: return DISP_E_TYPEMISMATCH;
  }
}

}  // namespace

ComPtr<PropertyBag> PropertyBag::Create() { return ComPtr<PropertyBag>(new PropertyBag); }

HRESULT PropertyBag::QueryInterface(const IID& iid, void** out) {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IPropertyBag) {
    *out = static_cast<IPropertyBag*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// Keys are stored in lower case but matched by case folding: lower-casing alone does not make
// every pair of case variants equal (U+03D6 and U+03C0 both fold to the same letter).
static bool SameKey(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

HRESULT PropertyBag::Read(const QString& name, Variant* value) {
  if (!value) return E_POINTER;
  for (const auto& e : entries_) {
    if (SameKey(e.first, name)) {
      *value = e.second;
      return S_OK;
    }
  }
  return E_INVALIDARG;
}

HRESULT PropertyBag::Write(const QString& name, const Variant& value0) {
  if (name.isEmpty()) return E_INVALIDARG;
  const Variant& value = value0.deref();
  if (HRESULT h = Storable(value); FAILED(h)) return h;
  for (auto& e : entries_) {
    if (SameKey(e.first, name)) {
      e.second = value;
      return S_OK;
    }
  }
  entries_.emplace_back(name.toLower(), value);
  return S_OK;
}

Variant PropertyBag::ReadProperty(const QString& name, const Variant& defaultValue) {
  Variant v;
  if (Read(name, &v) == S_OK) return v;
  return defaultValue.deref();
}

void PropertyBag::WriteProperty(const QString& name, const Variant& value, const Variant& defaultValue) {
  if (SameAsDefault(value, defaultValue)) {
    std::erase_if(entries_, [&](const auto& e) { return SameKey(e.first, name); });
    return;
  }
  HRESULT h = Write(name, value);
  if (FAILED(h))
    throw Error(h, QStringLiteral("property \"%1\": this value cannot be stored").arg(name).toStdString());
}

bool PropertyBag::Contains(const QString& name) const {
  for (const auto& e : entries_)
    if (SameKey(e.first, name)) return true;
  return false;
}

Variant ReadProperty(IPropertyBag* bag, const QString& name, const Variant& defaultValue) {
  if (!bag) throw Error(E_POINTER, "no property bag");
  Variant v;
  HRESULT h = bag->Read(name, &v);
  if (h == S_OK) return v;
  if (h == E_INVALIDARG) return defaultValue.deref();
  throw Error(h, QStringLiteral("property \"%1\" cannot be read").arg(name).toStdString());
}

void WriteProperty(IPropertyBag* bag, const QString& name, const Variant& value, const Variant& defaultValue) {
  if (!bag) throw Error(E_POINTER, "no property bag");
  if (auto* own = dynamic_cast<PropertyBag*>(bag)) {
    own->WriteProperty(name, value, defaultValue);
    return;
  }
  if (SameAsDefault(value, defaultValue)) return;
  if (HRESULT h = bag->Write(name, value); FAILED(h))
    throw Error(h, QStringLiteral("property \"%1\": this value cannot be stored").arg(name).toStdString());
}

QByteArray PropertyBag::ToJson() const {
  QByteArray out = "{";
  bool first = true;
  for (const auto& [key, v] : entries_) {
    out += first ? "" : ", ";
    first = false;
    out += json::Quote(key);
    out += ": ";
    switch (v.vt()) {
      case VT_BOOL: out += v.boolVal() ? "true" : "false"; break;
      case VT_I2: out += QByteArray::number(v.i2()); break;
      case VT_I4:
      case VT_UI1: out += QByteArray::number(v.toI4()); break;
      case VT_R4: out += json::Number(v.r4()); break;
      case VT_R8: out += json::Number(v.r8()); break;
      case VT_BSTR: out += json::Quote(v.str()); break;
      default: out += "null"; break;
    }
  }
  out += "}";
  return out;
}

ComPtr<PropertyBag> PropertyBag::FromJson(const QByteArray& text) {
  json::Value doc;
  try {
    doc = json::Parse(text);
  } catch (const json::ParseError& e) {
    throw Error(E_INVALIDARG, "property bag: malformed JSON at byte " + std::to_string(e.offset) +
                                  ": " + e.what());
  }
  if (doc.kind != json::Value::Object) throw Error(E_INVALIDARG, "property bag: a JSON object is wanted");
  ComPtr<PropertyBag> bag = Create();
  for (const auto& member : doc.object) {
    // Named references rather than a structured binding: clang 14 (the fuzz build) cannot capture
    // a binding in the lambda below.
    const QString& key = member.first;
    const json::Value& v = member.second;
    auto bad = [&](const char* why) {
      throw Error(E_INVALIDARG, QStringLiteral("property bag: key \"%1\": %2").arg(key, QLatin1String(why)).toStdString());
    };
    if (key.isEmpty()) bad("empty key");
    if (bag->Contains(key)) bad("given twice");
    Variant value;
    switch (v.kind) {
      case json::Value::Null: break;
      case json::Value::Bool: value = Variant::Bool(v.boolean); break;
      case json::Value::String: value = Variant::Str(v.string); break;
      case json::Value::Number:
        if (v.integral && v.integer >= INT32_MIN && v.integer <= INT32_MAX)
          value = Variant::I4(static_cast<std::int32_t>(v.integer));
        else if (v.number == 0.0)
          value = Variant::I4(0);  // "-0" and "0e5" are the number 0, written back as 0
        else
          value = Variant::R8(v.number);
        break;
      default: bad("a text, a number or a boolean is wanted");
    }
    bag->entries_.emplace_back(key.toLower(), value);
  }
  return bag;
}

}  // namespace platform::com
