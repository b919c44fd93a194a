// Fuzzes the property-bag text that design data carries for every component control. Any input
// either loads or is refused with the platform's error; a bag that loads writes itself out again
// as a text that loads back to the same bag.
#include <platform/com.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

namespace {

bool IsNumber(const com::Variant& v) {
  switch (v.vt()) {
    case com::VT_I2: case com::VT_I4: case com::VT_R4: case com::VT_R8: return true;
    default: return false;
  }
}

// The JSON text keeps a number's value, not which numeric type held it (10000.0 is written as
// 10000 and reads back as an integer): numbers compare by value, everything else exactly.
bool SameBag(const com::PropertyBag& a, const com::PropertyBag& b) {
  const auto& x = a.Entries();
  const auto& y = b.Entries();
  if (x.size() != y.size()) return false;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i].first != y[i].first) return false;
    const com::Variant& u = x[i].second;
    const com::Variant& v = y[i].second;
    if (IsNumber(u) && IsNumber(v)) {
      if (u.toR8() != v.toR8()) return false;
    } else if (!(u == v)) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  com::ComPtr<com::PropertyBag> bag;
  try {
    bag = com::PropertyBag::FromJson(text);
  } catch (const Error&) {
    return 0;  // refused with a status and a message: what bad design data must get
  }
  if (!bag) std::abort();  // neither a bag nor an error
  // Keys are kept in lower case and found regardless of case: in upper case too, wherever the
  // upper-case form is the same key (a ligature such as U+0587 becomes two letters in upper case,
  // which no simple case rule maps back to one).
  for (const auto& [key, value] : bag->Entries()) {
    if (key != key.toLower()) std::abort();
    const QString upper = key.toUpper();
    if (upper.toLower() == key && !bag->Contains(upper)) std::abort();
  }
  const QByteArray once = bag->ToJson();
  com::ComPtr<com::PropertyBag> again;
  try {
    again = com::PropertyBag::FromJson(once);
  } catch (const Error&) {
    std::abort();  // the bag's own text must load
  }
  if (!SameBag(*bag.get(), *again.get())) std::abort();
  if (again->ToJson() != once) std::abort();
  return 0;
}
