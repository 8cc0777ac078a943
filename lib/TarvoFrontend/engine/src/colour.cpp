/*
 * Turns colour text into a Colourb and keeps the process-wide table of extra colour names.
 * parse_colour tries the forms in a fixed order: # with hex digits, rgb() or rgba(), registered
 * names, the built-in table, then the hook. The text is trimmed and lowercased before the name
 * lookups, so those compare lowercase keys. Registered names and the hook live in one
 * mutex-guarded object, and the functions that change it affect later parses. Text that fits no
 * form gives nullopt rather than a default colour.
 */
#include "tarvoui/engine/colour.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <mutex>
#include <string>
#include <unordered_map>

namespace tarvoui::engine {
namespace {

struct NamedColours {
  // Guards both fields below; the hook is copied out under it and called after it is released.
  std::mutex mutex;
  std::unordered_map<std::string, Colourb> registered;
  ColourNameHook hook;
};
// Built on first use, so keywords can be registered during static initialisation of other sources.
NamedColours& named() {
  static NamedColours n;
  return n;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<Colourb> builtin(std::string_view n) {
  struct Entry { std::string_view name; Colourb c; };
  static constexpr Entry table[] = {
      {"transparent", {0, 0, 0, 0}},     {"black", {0, 0, 0, 255}},        {"white", {255, 255, 255, 255}},
      {"red", {255, 0, 0, 255}},         {"green", {0, 128, 0, 255}},      {"blue", {0, 0, 255, 255}},
      {"yellow", {255, 255, 0, 255}},    {"cyan", {0, 255, 255, 255}},     {"aqua", {0, 255, 255, 255}},
      {"magenta", {255, 0, 255, 255}},   {"fuchsia", {255, 0, 255, 255}},  {"gray", {128, 128, 128, 255}},
      {"grey", {128, 128, 128, 255}},    {"silver", {192, 192, 192, 255}}, {"maroon", {128, 0, 0, 255}},
      {"olive", {128, 128, 0, 255}},     {"lime", {0, 255, 0, 255}},       {"teal", {0, 128, 128, 255}},
      {"navy", {0, 0, 128, 255}},        {"purple", {128, 0, 128, 255}},   {"orange", {255, 165, 0, 255}},
  };
  for (const auto& e : table)
    if (e.name == n) return e.c;
  return std::nullopt;
}

// Returns -1 for a non-digit, which parse_hex uses to check the whole text before it converts a
// digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<Colourb> parse_hex(std::string_view h) {
  for (char c : h)
    if (hex_digit(c) < 0) return std::nullopt;
  auto two = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_digit(h[i]) * 16 + hex_digit(h[i + 1])); };
  // A single digit is doubled: 8 * 17 = 136 = 0x88, so #f80 gives 255, 136, 0.
  auto one = [&](std::size_t i) { return static_cast<std::uint8_t>(hex_digit(h[i]) * 17); };
  switch (h.size()) {
    case 3: return Colourb{one(0), one(1), one(2), 255};
    case 4: return Colourb{one(0), one(1), one(2), one(3)};
    case 6: return Colourb{two(0), two(2), two(4), 255};
    case 8: return Colourb{two(0), two(2), two(4), two(6)};
    default: return std::nullopt;
  }
}

// One channel of rgb()/rgba(): 0..255 or a percentage; alpha also 0..1.
bool parse_channel(std::string_view s, bool alpha, std::uint8_t& out) {
  s = trim(s);
  if (s.empty()) return false;
  const bool percent = s.back() == '%';
  if (percent) s.remove_suffix(1);
  float v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The number must fill the whole piece, so 12px fails, as do nan and inf, which from_chars
  // accepts.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  if (percent) v = v * 255.0f / 100.0f;
  else if (alpha) v = v * 255.0f;
  // Clamped before the cast, so 300 becomes 255; 50% is 127.5 and rounds to 128.
  out = static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 255.0f)));
  return true;
}

}  // namespace

std::optional<Colourb> parse_colour(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  if (text[0] == '#') return parse_hex(text.substr(1));
  const std::string low = lower(text);
  if (low.starts_with("rgb")) {
    const auto open = low.find('('), close = low.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open || close != low.size() - 1)
      return std::nullopt;
    const std::string_view name = std::string_view(low).substr(0, open);
    if (trim(name) != "rgb" && trim(name) != "rgba") return std::nullopt;
    std::string_view args = std::string_view(low).substr(open + 1, close - open - 1);
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (true) {
      const auto c = args.find(',', i);
      // An empty piece is kept, so 1,,2 has three parts and then fails in parse_channel.
      parts.push_back(args.substr(i, c == std::string_view::npos ? std::string_view::npos : c - i));
      if (c == std::string_view::npos) break;
      i = c + 1;
    }
    if (parts.size() != 3 && parts.size() != 4) return std::nullopt;
    Colourb c;
    if (!parse_channel(parts[0], false, c.r) || !parse_channel(parts[1], false, c.g) || !parse_channel(parts[2], false, c.b))
      return std::nullopt;
    if (parts.size() == 4) {
      // rgba() alpha: a number 0..1 as in CSS, or 0..255 when larger than 1.
      std::string_view a = trim(parts[3]);
      float v = 0;
      auto [p, ec] = std::from_chars(a.data(), a.data() + a.size(), v);
      // A plain number above 1 is read on the 0..255 scale: 128 stays 128, while 1 means 255. For
      // 50% the number stops before the sign, so it takes the other branch and becomes 128.
      if (ec == std::errc() && p == a.data() + a.size() && v > 1.0f) {
        if (!parse_channel(a, false, c.a)) return std::nullopt;
      } else if (!parse_channel(a, true, c.a)) {
        return std::nullopt;
      }
    }
    return c;
  }
  {
    auto& n = named();
    std::lock_guard lock(n.mutex);
    // Looked up before the built-in table, so a registered red replaces the standard one.
    if (auto it = n.registered.find(low); it != n.registered.end()) return it->second;
  }
  if (auto b = builtin(low)) return b;
  ColourNameHook hook;
  {
    auto& n = named();
    std::lock_guard lock(n.mutex);
    // Copied so that the call below runs unlocked; a hook that registers a keyword would otherwise
    // lock the same mutex twice.
    hook = n.hook;
  }
  if (hook) return hook(low);
  return std::nullopt;
}

void register_colour_keyword(std::string_view name, Colourb colour) {
  auto& n = named();
  std::lock_guard lock(n.mutex);
  // Stored in lowercase to match the lookup; registering a name again overwrites its colour.
  n.registered[lower(name)] = colour;
}

void clear_colour_keywords() {
  auto& n = named();
  std::lock_guard lock(n.mutex);
  n.registered.clear();
}

void set_colour_name_hook(ColourNameHook hook) {
  auto& n = named();
  std::lock_guard lock(n.mutex);
  n.hook = std::move(hook);
}

}  // namespace tarvoui::engine
