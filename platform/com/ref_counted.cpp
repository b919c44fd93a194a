// Reference counting and the per-module count of live objects behind DllCanUnloadNow.
#include <platform/com.h>

#include <dlfcn.h>

#include <mutex>
#include <unordered_map>

namespace platform::com {

namespace {

struct LiveCounts {
  std::mutex mutex;
  std::unordered_map<const void*, std::size_t> byModule;  // module base address -> objects
  std::size_t total = 0;
};

LiveCounts& Counts() {
  // Never destroyed: objects may still die during the static destruction of other modules.
  static auto* counts = new LiveCounts;
  return *counts;
}

const void* ModuleBase(const void* address) {
  Dl_info info{};
  if (address && dladdr(address, &info) && info.dli_fbase) return info.dli_fbase;
  return nullptr;
}

}  // namespace

// Not inline, so that the return address lies in the derived class's constructor, which is code
// of the module that makes the object.
__attribute__((noinline)) RefCounted::RefCounted() {
  module_ = ModuleBase(__builtin_extract_return_addr(__builtin_return_address(0)));
  auto& c = Counts();
  std::lock_guard lock(c.mutex);
  ++c.byModule[module_];
  ++c.total;
}

RefCounted::RefCounted(const void* countAgainst) {
  module_ = ModuleBase(countAgainst);
  auto& c = Counts();
  std::lock_guard lock(c.mutex);
  ++c.byModule[module_];
  ++c.total;
}

RefCounted::~RefCounted() {
  auto& c = Counts();
  std::lock_guard lock(c.mutex);
  auto it = c.byModule.find(module_);
  if (it != c.byModule.end() && --it->second == 0) c.byModule.erase(it);
  --c.total;
}

std::uint32_t RefCounted::ReleaseImpl() {
  std::uint32_t n = --refs_;
  if (n == 0) delete this;
  return n;
}

std::size_t LiveObjects() {
  auto& c = Counts();
  std::lock_guard lock(c.mutex);
  return c.total;
}

std::size_t LiveObjectsIn(const void* addressInModule) {
  const void* base = ModuleBase(addressInModule);
  auto& c = Counts();
  std::lock_guard lock(c.mutex);
  auto it = c.byModule.find(base);
  return it == c.byModule.end() ? 0 : it->second;
}

}  // namespace platform::com
