// Fuzzes the registry file reader: a damaged or hostile registry file is refused with the
// platform's error, never a crash or a hang; a file that reads writes itself out again as a text
// that reads back to the same tree.
#include <platform/com.h>

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace platform;

namespace {

bool SameTree(const com::Registry::Key& a, const com::Registry::Key& b) {
  if (a.name != b.name || a.values.size() != b.values.size() || a.subkeys.size() != b.subkeys.size())
    return false;
  for (const auto& [name, value] : a.values) {
    auto it = b.values.find(name);
    if (it == b.values.end() || !(it->second == value)) return false;
  }
  for (std::size_t i = 0; i < a.subkeys.size(); ++i)
    if (!SameTree(a.subkeys[i], b.subkeys[i])) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  com::Registry::Key tree;
  try {
    tree = com::Registry::Parse(text);
  } catch (const Error& e) {
    if (e.code() != REGDB_E_READREGDB) std::abort();  // the documented status for a bad file
    return 0;
  }
  const QByteArray once = com::Registry::Serialize(tree);
  com::Registry::Key again;
  try {
    again = com::Registry::Parse(once);
  } catch (const Error&) {
    std::abort();  // the registry's own text must read
  }
  if (!SameTree(tree, again)) std::abort();
  if (com::Registry::Serialize(again) != once) std::abort();
  return 0;
}
