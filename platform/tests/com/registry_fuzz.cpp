// Any bytes into the registry and property-bag parsers: a tree or an Error, never a crash.
#include <platform/com.h>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  try {
    auto root = platform::com::Registry::Parse(bytes);
    // What parses must serialise and parse back to the same text.
    QByteArray text = platform::com::Registry::Serialize(root);
    if (platform::com::Registry::Serialize(platform::com::Registry::Parse(text)) != text) __builtin_trap();
  } catch (const platform::Error& e) {
    if (e.code() != platform::REGDB_E_READREGDB) __builtin_trap();
  }
  try {
    auto bag = platform::com::PropertyBag::FromJson(bytes);
    platform::com::PropertyBag::FromJson(bag->ToJson());
  } catch (const platform::Error&) {
  }
  return 0;
}
