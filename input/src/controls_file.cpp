/*
 * Converts the input tables to and from a JSON document. Loading first creates the built-in
 * profiles, then fills profiles from the file, and only then reads the controllers, because these
 * name their profile by key and it must already exist. Values are checked before they reach the
 * tables, and a rejected part costs a warning and not the whole load. Saving copies profiles and
 * controllers under one lock, so the indices that link them agree. Table access goes through the
 * shared input state and its mutex.
 */
#include "tarvoinput/controls_file.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <set>
#include <string>

#include "input_state.hpp"
#include "tarvo/files.hpp"
#include "tarvoinput/controller_identity.hpp"
#include "tarvoinput/default_bindings.hpp"

namespace tarvoinput {
namespace {

using json = nlohmann::json;

void warn(const std::string& message) {
    std::fprintf(stderr, "[WARN] controls file: %s\n", message.c_str());
}

const char* device_text(InputDevice device) {
    return device == InputDevice::Keyboard ? "Keyboard" : "Controller";
}

// A JSON number (or boolean) as a 32-bit integer, cut toward zero; nothing when it is another
// type, not finite or out of range.
std::optional<int32_t> to_int32(const json& v) {
    if (v.is_boolean()) return v.get<bool>() ? 1 : 0;
    // The unsigned test has to come first: nlohmann also reports unsigned numbers as integers, and
    // reading 18446744073709551615 as int64_t would give -1, which would pass the range check
    // below.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > static_cast<uint64_t>(std::numeric_limits<int32_t>::max())) return std::nullopt;
        return static_cast<int32_t>(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max()) return std::nullopt;
        return static_cast<int32_t>(i);
    }
    if (v.is_number_float()) {
        // Cutting before the range check lets 2147483647.9 through as 2147483647. Infinity and NaN
        // survive trunc and are turned away by isfinite; converting them, or a value out of range,
        // to an integer would be undefined behaviour.
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d < std::numeric_limits<int32_t>::min() || d > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
        return static_cast<int32_t>(d);
    }
    return std::nullopt;
}

// The same for the unsigned 32-bit numbers of a controller identity.
std::optional<uint32_t> to_uint32(const json& v) {
    // Unlike to_int32 there is no boolean case, so true or false as a vendor or product number
    // gives nothing.
    if (v.is_number_unsigned()) {
        const uint64_t u = v.get<uint64_t>();
        if (u > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return static_cast<uint32_t>(u);
    }
    if (v.is_number_integer()) {
        const int64_t i = v.get<int64_t>();
        if (i < 0 || i > static_cast<int64_t>(std::numeric_limits<uint32_t>::max())) return std::nullopt;
        return static_cast<uint32_t>(i);
    }
    if (v.is_number_float()) {
        // With the fraction cut first, -0.5 becomes negative zero, which is not below 0 and so
        // reads as 0, while -1.5 becomes -1 and is refused.
        const double d = std::trunc(v.get<double>());
        if (!std::isfinite(d) || d < 0 || d > std::numeric_limits<uint32_t>::max()) return std::nullopt;
        return static_cast<uint32_t>(d);
    }
    return std::nullopt;
}

// Both members must be present and convertible, or the binding counts as malformed. The type
// number is not compared with the enumerators: InputType has int32_t underneath, so each converted
// number can be held, and an unlisted kind is stored as it stands.
std::optional<InputField> read_binding(const json& b) {
    if (!b.is_object()) return std::nullopt;
    auto type = b.find("input_type");
    auto id = b.find("input_id");
    if (type == b.end() || id == b.end()) return std::nullopt;
    std::optional<int32_t> t = to_int32(*type);
    std::optional<int32_t> i = to_int32(*id);
    if (!t || !i) return std::nullopt;
    return InputField{static_cast<InputType>(*t), *i};
}

json binding_to_json(const InputField& b) {
    return json{{"input_type", static_cast<int32_t>(b.input_type)}, {"input_id", b.input_id}};
}

// Optional string member: missing gives "", a non-string gives nothing.
std::optional<std::string> string_member(const json& o, const char* name) {
    // The two failures stay apart so that the caller can tell them apart in its warnings: a
    // missing key reaches its check for empty text, a key of the wrong type is refused before
    // that.
    auto it = o.find(name);
    if (it == o.end()) return std::string{};
    if (!it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// fill_defaults_locked works on the state it is handed, so this wrapper takes the mutex around it
// for callers that do not hold it.
void fill_defaults(int profile, InputDevice device) {
    detail::InputState& s = detail::state();
    std::lock_guard lock(s.mutex);
    detail::fill_defaults_locked(s, profile, device);
}

InputDevice profile_device(int profile) {
    detail::InputState& s = detail::state();
    std::lock_guard lock(s.mutex);
    return detail::profile_locked(s, profile).device;
}

// Reads one element of "profiles"; answers the profile index it filled, or -1 when skipped.
int load_profile_element(const json& e, size_t position) {
    const std::string where = "profile " + std::to_string(position);
    if (!e.is_object()) {
        warn(where + " is not an object; skipped");
        return -1;
    }
    const std::optional<std::string> key = string_member(e, "key");
    const std::optional<std::string> name = string_member(e, "name");
    if (!key || !name) {
        warn(where + " has a \"key\" or \"name\" that is not a string; skipped");
        return -1;
    }
    bool custom = false;
    if (auto it = e.find("custom"); it != e.end()) {
        if (!it->is_boolean()) {
            warn(where + " has a \"custom\" that is not a boolean; skipped");
            return -1;
        }
        custom = it->get<bool>();
    }
    auto dev = e.find("device");
    if (dev == e.end()) {
        warn(where + " has no \"device\"; skipped");
        return -1;
    }
    // Only the exact text "Keyboard" selects the keyboard; another text, or a value that is not
    // text, means Controller. This mirrors device_text, which writes one of these two words.
    const InputDevice device =
        dev->is_string() && dev->get<std::string>() == "Keyboard" ? InputDevice::Keyboard : InputDevice::Controller;
    if (key->empty() || name->empty()) {
        warn(where + " has an empty \"key\" or \"name\"; skipped");
        return -1;
    }
    // Adding comes after the last check that can skip the element, so a skipped one leaves no
    // half-made profile behind.
    const int index = add_input_profile(*key, *name, device, custom);
    // An existing profile (a built-in one) keeps its own device; read the bindings for it.
    const InputDevice actual = profile_device(index);
    // As e is known to be an object here, false can only mean that "mappings" is missing. A
    // "mappings" of the wrong type answers true, with the defaults already put in by the callee.
    if (!load_profile_mappings(e, index, actual, "mappings")) {
        warn("profile \"" + *key + "\" has no \"mappings\"; using default bindings");
        fill_defaults(index, actual);
    }
    return index;
}

void load_controller_element(const json& e, size_t position) {
    const std::string where = "controller " + std::to_string(position);
    if (!e.is_object()) {
        warn(where + " is not an object; skipped");
        return;
    }
    auto guid = e.find("guid");
    auto profile = e.find("profile");
    if (guid == e.end() || !guid->is_object() || profile == e.end() || !profile->is_string()) {
        warn(where + " lacks a \"guid\" object or a \"profile\" text; skipped");
        return;
    }
    // The file links a controller to its profile by key, as indices depend on the order in which
    // profiles were added. Hence the profiles have to be loaded before this runs.
    const int index = find_input_profile(profile->get<std::string>());
    if (index < 0) {
        warn(where + " names no known profile; skipped");
        return;
    }
    ControllerIdentity id;
    auto serial = guid->find("serial");
    if (serial == guid->end() || !serial->is_string()) {
        warn(where + " has no \"serial\" text; skipped");
        return;
    }
    id.serial = serial->get<std::string>();
    struct Field {
        const char* name;
        uint32_t* out;
    };
    // All four numbers feed the key, so one that is missing or out of range drops the controller:
    // a substitute value would give a key that the real device does not match.
    for (const Field& f : {Field{"vendor", &id.vendor}, Field{"product", &id.product}, Field{"version", &id.version},
                           Field{"crc16", &id.crc16}}) {
        auto it = guid->find(f.name);
        std::optional<uint32_t> v = it == guid->end() ? std::nullopt : to_uint32(*it);
        if (!v) {
            warn(where + " has no usable \"" + f.name + "\"; skipped");
            return;
        }
        *f.out = *v;
    }
    // The key is not stored in the file but computed again from the four numbers, by the same
    // function that serves connected controllers, so the two compare equal.
    id.key = make_controller_key(id.vendor, id.product, id.version, id.crc16);
    // When two elements share the four numbers, the later one sets the profile but the serial of
    // the first stays.
    set_controller_profile(id, index);
}

}  // namespace

// The answer says whether the member exists, not whether it was well formed. On false the caller
// has to fill in the defaults itself; on true each input has been handled, from the file or from
// the defaults.
bool load_profile_mappings(const json& object, int profile, InputDevice device, std::string_view member) {
    if (!object.is_object()) return false;
    auto found = object.find(std::string(member));
    if (found == object.end()) return false;
    const json& m = *found;
    const std::string key = get_input_profile(profile).key;
    // A member of the wrong type does not end the call: the loop below finds no stored entry for
    // each input and so takes the defaults throughout.
    if (!m.is_object()) {
        warn("\"" + std::string(member) + "\" of profile \"" + key + "\" is not an object; using default bindings");
    } else {
        // The main loop goes through the known inputs and would pass over a misspelt name in
        // silence, so unknown names are looked for separately.
        for (auto it = m.begin(); it != m.end(); ++it) {
            if (find_input_by_enum_name(it.key()) == GameInput::COUNT) {
                warn("profile \"" + key + "\" binds the unknown input \"" + it.key() + "\"; ignored");
            }
        }
    }

    // Read under one lock so a reader never sees a half-loaded profile.
    detail::InputState& s = detail::state();
    std::lock_guard lock(s.mutex);
    InputProfile& p = detail::profile_locked(s, profile);
    for (uint32_t i = 0; i < num_game_inputs; ++i) {
        const GameInput input = static_cast<GameInput>(i);
        const std::string& name = get_input_enum_name(input);
        auto& slots = p.bindings[i];
        bool stored = false;
        if (m.is_object()) {
            if (auto entry = m.find(name); entry != m.end()) {
                if (entry->is_array()) {
                    // Bindings are collected here first and reach the slots only when each one
                    // read was good. With a valid first and a broken second binding, neither is
                    // used and the input falls back to its defaults.
                    std::array<std::optional<InputField>, slots_per_input> read{};
                    bool bad = false;
                    // Elements past the second are ignored, even malformed ones. A list with one
                    // binding sets slot 0 and leaves slot 1 as it was; an empty list sets neither,
                    // yet still counts as stored, so no defaults are applied.
                    const size_t n = std::min<size_t>(entry->size(), slots_per_input);
                    for (size_t k = 0; k < n; ++k) {
                        read[k] = read_binding((*entry)[k]);
                        if (!read[k]) bad = true;
                    }
                    if (bad) {
                        warn("profile \"" + key + "\" has a malformed binding of " + name + "; using its defaults");
                    } else {
                        for (size_t k = 0; k < n; ++k) slots[k] = *read[k];
                        stored = true;
                    }
                } else {
                    warn("profile \"" + key + "\" binds " + name + " to something other than a list; using its defaults");
                }
            }
        }
        if (!stored) {
            const std::vector<InputField>& defaults = get_default_mapping(device, input);
            // Default lists may be longer or shorter than the slots: entries past the second are
            // not used, and a slot without an entry keeps its present value.
            if (defaults.size() > 0) slots[0] = defaults[0];
            if (defaults.size() > 1) slots[1] = defaults[1];
        }
    }
    return true;
}

json controls_to_json() {
    json profiles = json::array();
    std::vector<KnownController> known;
    std::vector<std::string> keys;
    {
        // Profiles and controllers are copied under the same lock, so that position i in keys is
        // the profile that index i in a known controller means. Taken separately, the two could
        // disagree if another thread added a profile in between.
        detail::InputState& s = detail::state();
        std::lock_guard lock(s.mutex);
        for (const InputProfile& p : s.profiles) {
            json mappings = json::object();
            for (uint32_t i = 0; i < num_game_inputs; ++i) {
                // Both slots are written even when empty. A cleared input thus comes back as two
                // bindings of type 0 and id 0, which count as stored; were it left out, loading
                // would bring its defaults back.
                mappings[get_input_enum_name(static_cast<GameInput>(i))] =
                    json::array({binding_to_json(p.bindings[i][0]), binding_to_json(p.bindings[i][1])});
            }
            profiles.push_back(json{{"key", p.key},
                                    {"name", p.name},
                                    {"device", device_text(p.device)},
                                    {"custom", p.custom},
                                    {"mappings", std::move(mappings)}});
            keys.push_back(p.key);
        }
        known.assign(s.known_controllers.begin(), s.known_controllers.end());
    }
    json controllers = json::array();
    for (const KnownController& k : known) {
        // The index is checked before it is used on keys; a controller still at -1 has no profile
        // key to write and is left out of the document.
        if (k.profile < 0 || static_cast<size_t>(k.profile) >= keys.size()) {
            warn("a known controller uses no profile; not saved");
            continue;
        }
        const ControllerIdentity& id = k.identity;
        controllers.push_back(json{{"guid",
                                    {{"serial", id.serial},
                                     {"vendor", id.vendor},
                                     {"product", id.product},
                                     {"version", id.version},
                                     {"crc16", id.crc16}}},
                                   {"profile", keys[static_cast<size_t>(k.profile)]}});
    }
    // The presence of "version" is what makes load_controls read the two lists; without it the
    // document would be taken for the older layout. The loader does not compare the number itself.
    return json{{"version", controls_file_version}, {"profiles", std::move(profiles)}, {"controllers", std::move(controllers)}};
}

bool save_controls(const std::filesystem::path& path) {
    const json root = controls_to_json();
    try {
        return tarvo::save_json_file(path, root);
    } catch (const json::type_error& e) {
        // A name or serial that is not valid UTF-8 cannot be written as JSON.
        warn(std::string("cannot be written: ") + e.what());
        return false;
    }
}

bool load_controls(const std::filesystem::path& path) {
    // Loading is the point from which the defaults are in use, whatever the file holds.
    (void)get_default_mapping(InputDevice::Keyboard, GameInput::COUNT);

    // These two exist before the file is read, so an element with the key "keyboard_sp" or
    // "controller_sp" fills the built-in profile, and player 0 has a profile for both devices even
    // if reading fails.
    const int keyboard_sp = add_input_profile("keyboard_sp", "Keyboard (SP)", InputDevice::Keyboard, false);
    const int controller_sp = add_input_profile("controller_sp", "Controller (SP)", InputDevice::Controller, false);
    set_sp_profile_indices(keyboard_sp, controller_sp);
    set_player_profile_index(0, keyboard_sp, InputDevice::Keyboard);
    set_player_profile_index(0, controller_sp, InputDevice::Controller);

    struct Builtin {
        int index;
        InputDevice device;
        const char* member;  // of the older layout
    };
    const std::array<Builtin, 2> builtins = {
        Builtin{keyboard_sp, InputDevice::Keyboard, "keyboard"},
        Builtin{controller_sp, InputDevice::Controller, "controller"},
    };
    // Holds the profile indices that the file has supplied. The lambda below gives defaults to the
    // built-ins not in it, so on an early failure, with the set still empty, both get them.
    std::set<int> filled;
    auto fill_unfilled_builtins = [&] {
        for (const Builtin& b : builtins) {
            if (!filled.contains(b.index)) fill_defaults(b.index, b.device);
        }
    };

    json root;
    if (!tarvo::read_json_file(path, root)) {
        // A first run has no file; one that exists but does not parse (nor its backup) is reported.
        std::error_code ec;
        // The overloads with an error code do not throw; a path that cannot be examined counts as
        // absent and gives no warning.
        if (std::filesystem::exists(path, ec) || std::filesystem::exists(tarvo::backup_file_path(path), ec)) {
            warn("neither " + path.string() + " nor its backup is valid JSON; using default bindings");
        }
        fill_unfilled_builtins();
        return false;
    }

    // The older layout holds the two built-in mappings directly under the root, as "keyboard" and
    // "controller". It is recognised by the missing "version", and this branch reads neither
    // further profiles nor controllers.
    if (root.is_object() && !root.contains("version")) {
        for (const Builtin& b : builtins) {
            if (!load_profile_mappings(root, b.index, b.device, b.member)) fill_defaults(b.index, b.device);
        }
        return true;
    }

    if (!root.is_object()) {
        warn("the document is not an object; using default bindings");
        fill_unfilled_builtins();
        return false;
    }
    auto profiles = root.find("profiles");
    if (profiles == root.end() || !profiles->is_array()) {
        warn("there is no \"profiles\" list; using default bindings");
        fill_unfilled_builtins();
        return false;
    }
    for (size_t i = 0; i < profiles->size(); ++i) {
        // The position in the list, counted from 0, is passed along only to name the element in
        // warnings; it can differ from the profile index that comes back.
        const int index = load_profile_element((*profiles)[i], i);
        if (index >= 0) filled.insert(index);
    }
    // The warning is kept out of the lambda because the early failures above use that too, and
    // they have already reported their own cause.
    for (const Builtin& b : builtins) {
        if (!filled.contains(b.index)) {
            warn("profile \"" + get_input_profile(b.index).key + "\" is not listed; using default bindings");
        }
    }
    // This comes before the controller list is examined, so a file without that list still leaves
    // both built-ins with bindings although the answer is false.
    fill_unfilled_builtins();

    auto controllers = root.find("controllers");
    if (controllers == root.end() || !controllers->is_array()) {
        warn("there is no \"controllers\" list; no controller is remembered");
        return false;
    }
    // Controllers skipped one by one do not change the result: a list in which each element is
    // refused still answers true.
    for (size_t i = 0; i < controllers->size(); ++i) load_controller_element((*controllers)[i], i);
    return true;
}

}  // namespace tarvoinput
