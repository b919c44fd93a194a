// Fuzzes the property-bag text that design data carries for every component control. Any input
// either loads or is refused with the platform's error; a bag that loads writes itself out again
// as a text that loads back to the same bag.
#include <platform/com.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  com::ComPtr<com::PropertyBag> bag;
  try {
    bag = com::PropertyBag::FromJson(text);
  } catch (const Error&) {
    return 0;  // refused with a status and a message: what bad design data must get
  }
  if (!bag) std::abort();  // neither a bag nor an error
  // Keys are kept in lower case and found regardless of case.
  for (const auto& [key, value] : bag->Entries()) {
    if (key != key.toLower()) std::abort();
    if (!bag->Contains(key.toUpper())) std::abort();
  }
  const QByteArray once = bag->ToJson();
  com::ComPtr<com::PropertyBag> again;
  try {
    again = com::PropertyBag::FromJson(once);
  } catch (const Error&) {
    std::abort();  // the bag's own text must load
  }
  if (again->Entries() != bag->Entries()) std::abort();
  if (again->ToJson() != once) std::abort();
  return 0;
}
