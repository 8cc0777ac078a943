/*
 * Keeps a process-wide, mutex-guarded table from tag to element factory; an empty instancer
 * removes its tag, and a tag without a factory, or whose factory returns null, yields a plain
 * Element.
 */
#include "tarvoui/engine/factory.hpp"

#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvoui::engine {
namespace {
struct Registry {
  std::mutex mutex;
  std::unordered_map<std::string, ElementInstancer> kinds;
};
Registry& registry() {
  static Registry r;
  return r;
}
}  // namespace

void register_element_kind(std::string_view tag, ElementInstancer instancer) {
  auto& r = registry();
  std::lock_guard lock(r.mutex);
  if (instancer) r.kinds[std::string(tag)] = std::move(instancer);
  else r.kinds.erase(std::string(tag));
}

std::unique_ptr<Element> make_element(std::string_view tag) {
  // Copied out so that it runs after the lock is released and can itself register or make elements
  // without deadlock.
  ElementInstancer inst;
  {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.kinds.find(std::string(tag));
    if (it != r.kinds.end()) inst = it->second;
  }
  if (inst) {
    if (auto e = inst(tag)) return e;
  }
  return std::make_unique<Element>(std::string(tag));
}

}  // namespace tarvoui::engine
