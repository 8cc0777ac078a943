/*
 * Turns the bytes of a mod.json into a ParsedManifest and, when the caller passes a config, fills
 * it with the options of "config_schema". parse_mod_json first reads the top-level members through
 * typed getters, then converts the version and dependency texts, and handles the options last.
 * Options take two passes, because "disabled_from" and "hidden_from" may name an option that
 * stands later in the list. Parsing stops at the first failure: the returned ModOpenError gives
 * the kind and `detail` usually names the offending key or text. Nothing already stored is undone
 * then, so the manifest and the config may be partly filled after an error.
 */
#include "tarvo/mod_manifest.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <unordered_set>

#include "tarvo/files.hpp"
#include "tarvo/json_reader.hpp"

namespace tarvo::mods {

namespace {

using nlohmann::json;

// Letters outside A to Z, including the bytes of multi-byte UTF-8 characters, pass through
// unchanged, and the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text with its ASCII letters in lower case: two texts equal ignoring case fold alike.
std::string ascii_folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Plain range comparisons accept any char value, even a negative one, which the <cctype> functions
// do not.
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Outcome of reading one member: absent, of the wrong type, or read.
enum class Field { Absent, WrongType, Read };

// `out` is written only on Read, so whatever the caller put there beforehand serves as the default
// for an absent member. The getters for booleans and numbers keep the same rule.
Field get_string(const json& object, const char* key, std::string& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    if (!it->is_string()) return Field::WrongType;
    out = it->get<std::string>();
    return Field::Read;
}

Field get_bool(const json& object, const char* key, bool& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    // Only JSON true and false count: 0, 1 or "true" give WrongType.
    if (!it->is_boolean()) return Field::WrongType;
    out = it->get<bool>();
    return Field::Read;
}

Field get_number(const json& object, const char* key, double& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    // Integers and fractions are both accepted and converted to double, so an integer beyond 2^53
    // may be rounded.
    if (!it->is_number()) return Field::WrongType;
    out = it->get<double>();
    return Field::Read;
}

Field get_string_array(const json& object, const char* key, std::vector<std::string>& out) {
    const auto it = object.find(key);
    if (it == object.end()) return Field::Absent;
    // An absent member leaves `out` as it was, but an array with an item that is not a string
    // leaves it empty.
    return get_json_string_array(*it, out) ? Field::Read : Field::WrongType;
}

// Truncates toward zero into the 32-bit range; values beyond it are clamped.
std::int32_t to_int32(double value) {
    // NaN must be caught first: it compares false with both limits and would reach the cast, which
    // is undefined for it.
    if (std::isnan(value)) return 0;
    // Clamping before the cast keeps the cast defined. For example 3e9 gives 2147483647, while 2.9
    // gives 2 and -2.9 gives -2.
    if (value >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
    if (value <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// One option of "config_schema"'s "options".
ModOpenError parse_config_option(const json& element, std::string& detail, config::Config* config) {
    constexpr auto missing = ModOpenError::MissingConfigSchemaField;
    constexpr auto wrong = ModOpenError::IncorrectConfigSchemaType;
    config::ConfigOption option;
    // An element that is no object has no members at all, so it is reported as lacking the first
    // required one.
    if (!element.is_object()) {
        detail = "id";
        return missing;
    }
    for (const auto& [key, target] : {std::pair<const char*, std::string*>{"id", &option.id}, {"name", &option.name}}) {
        switch (get_string(element, key, *target)) {
            case Field::Absent: detail = key; return missing;
            case Field::WrongType: detail = key; return wrong;
            case Field::Read: break;
        }
    }
    // Optional: only a wrong type is refused, and an absent description keeps the option's initial
    // text.
    if (get_string(element, "description", option.description) == Field::WrongType) {
        detail = "description";
        return wrong;
    }
    std::string type;
    switch (get_string(element, "type", type)) {
        case Field::Absent: detail = "type"; return missing;
        case Field::WrongType: detail = "type"; return wrong;
        case Field::Read: break;
    }
    if (type == "Enum") {
        option.type = config::ConfigOptionType::Enum;
        config::ConfigOptionEnumDetails details;
        std::vector<std::string> choices;
        // Absent "options" is accepted here and leaves the list of choices empty.
        if (get_string_array(element, "options", choices) == Field::WrongType) {
            detail = "options";
            return wrong;
        }
        // Choices that differ only in the case of ASCII letters are duplicates: each is looked
        // up once in the set of the earlier ones, case-folded.
        std::unordered_set<std::string> folded_choices;
        folded_choices.reserve(choices.size());
        details.options.reserve(choices.size());
        for (std::size_t i = 0; i < choices.size(); ++i) {
            // insert() gives false when the folded text is already in the set. With "Low", "HIGH",
            // "low" the third folds to "low" again and the option is refused.
            if (!folded_choices.insert(ascii_folded(choices[i])).second) {
                detail = "options";
                return ModOpenError::DuplicateEnumStrings;
            }
            // A choice's value is its position in the list, so reordering the choices in mod.json
            // changes which number each one has.
            details.options.push_back({static_cast<std::uint32_t>(i), choices[i], choices[i]});
        }
        std::string default_text;
        switch (get_string(element, "default", default_text)) {
            case Field::WrongType: detail = "default"; return wrong;
            case Field::Read: {
                // The manifest gives the default as the choice's text, but the details store its
                // number, so the text has to match one of the choices added above.
                const auto* choice = details.find_option_from_key(default_text);
                if (!choice) {
                    detail = "default";
                    return ModOpenError::InvalidConfigSchemaDefault;
                }
                details.default_value = choice->value;
                break;
            }
            // Without a default the number is 0, the position of the first choice.
            case Field::Absent: details.default_value = 0; break;
        }
        option.variant = std::move(details);
    } else if (type == "Number") {
        option.type = config::ConfigOptionType::Number;
        config::ConfigOptionNumberDetails details;
        // Read as a double and narrowed below, since the details hold it as an integer. An absent
        // "precision" therefore becomes 0, while absent "min", "max" and "step" keep the initial
        // values of the details.
        double precision = 0.0;
        for (const auto& [key, target] : {std::pair<const char*, double*>{"min", &details.min},
                                          {"max", &details.max}, {"step", &details.step},
                                          {"precision", &precision}}) {
            if (get_number(element, key, *target) == Field::WrongType) {
                detail = key;
                return wrong;
            }
        }
        details.precision = to_int32(precision);
        if (get_bool(element, "percent", details.percent) == Field::WrongType) {
            detail = "percent";
            return wrong;
        }
        if (get_number(element, "default", details.default_value) == Field::WrongType) {
            detail = "default";
            return wrong;
        }
        option.variant = details;
    } else if (type == "String") {
        option.type = config::ConfigOptionType::String;
        config::ConfigOptionStringDetails details;
        if (get_string(element, "default", details.default_value) == Field::WrongType) {
            detail = "default";
            return wrong;
        }
        option.variant = std::move(details);
    } else if (type == "Bool") {
        option.type = config::ConfigOptionType::Bool;
        config::ConfigOptionBoolDetails details;
        if (get_bool(element, "default", details.default_value) == Field::WrongType) {
            detail = "default";
            return wrong;
        }
        option.variant = details;
    } else {
        // The type names are matched exactly, case included, so "bool" ends here just as an
        // unknown name does.
        detail = "type";
        return wrong;
    }
    // With no config the option has still been checked in full; it is just not kept.
    if (config) config->add_option(option);
    return ModOpenError::Good;
}

// The values that "matches" gives for the watched option; empty when it gives none.
std::vector<config::ConfigValueVariant> dependency_values(const config::ConfigOption& watched, const json& matches) {
    // An empty result is how the caller learns that "matches" does not suit the watched option.
    // Number and String options match neither branch, so they cannot be watched.
    std::vector<config::ConfigValueVariant> values;
    if (watched.type == config::ConfigOptionType::Bool) {
        if (matches.is_boolean()) values.emplace_back(std::in_place_type<bool>, matches.get<bool>());
    } else if (watched.type == config::ConfigOptionType::Enum && matches.is_array()) {
        // The get cannot throw as long as the option's type and variant are set together, as
        // parse_config_option does.
        const auto& details = std::get<config::ConfigOptionEnumDetails>(watched.variant);
        for (const json& item : matches) {
            // Reading stops at the first item that is no string or no known choice, and the values
            // before it still count: with choices Low and High, ["Low", 3, "High"] gives only the
            // value of Low.
            if (!item.is_string()) break;
            const auto* choice = details.find_option_from_key(item.get_ref<const std::string&>());
            if (!choice) break;
            // Naming the alternative stores the number as exactly that type instead of leaving the
            // choice to conversion.
            values.emplace_back(std::in_place_type<std::uint32_t>, choice->value);
        }
    }
    return values;
}

// "disabled_from" and "hidden_from" of every option, once all options were added.
ModOpenError parse_option_dependencies(const json& options, std::string& detail, config::Config& config) {
    struct Kind {
        const char* key;
        ModOpenError error;
        bool hidden;
    };
    constexpr Kind kinds[] = {{"disabled_from", ModOpenError::InvalidDisableOptionDependency, false},
                              {"hidden_from", ModOpenError::InvalidHiddenOptionDependency, true}};
    for (const json& element : options) {
        // Cannot throw: parse_config_option has already refused any element without a string "id".
        const std::string& id = element.at("id").get_ref<const std::string&>();
        for (const Kind& kind : kinds) {
            const auto it = element.find(kind.key);
            if (it == element.end()) continue;
            const json& dep = *it;
            std::string watched_id;
            // The order of these tests matters: the later ones, and the lookups below, rely on
            // `dep` being an object, on a known watched id and on "matches" being there.
            if (!dep.is_object() || get_string(dep, "id", watched_id) != Field::Read || !config.has_option(watched_id) ||
                !dep.contains("matches")) {
                detail = kind.key;
                return kind.error;
            }
            auto values = dependency_values(config.get_option_by_id(watched_id), dep.at("matches"));
            if (values.empty()) {
                detail = kind.key;
                return kind.error;
            }
            if (kind.hidden) {
                config.add_option_hidden_dependency(id, watched_id, std::move(values));
            } else {
                config.add_option_disable_dependency(id, watched_id, std::move(values));
            }
        }
    }
    return ModOpenError::Good;
}

}  // namespace

bool is_valid_mod_id(std::string_view id) {
    // These two are accepted although they break the identifier rule below.
    if (id == "*" || id == ".") return true;
    // The empty test comes first because front() on an empty view is undefined. "_a1" passes, "1a"
    // and "a-b" do not.
    if (id.empty() || !(is_ascii_letter(id.front()) || id.front() == '_')) return false;
    for (char c : id)
        if (!(is_ascii_letter(c) || is_ascii_digit(c) || c == '_')) return false;
    return true;
}

// Splits at the first colon: "core:1.2.0" gives the id "core" and the version parsed from "1.2.0",
// and "core" alone gives 0.0.0. `out.optional` is left to the caller.
bool parse_dependency_string(std::string_view text, Dependency& out) {
    const std::size_t colon = text.find(':');
    // Without a colon the count is npos, which takes the whole text.
    const std::string_view id = text.substr(0, colon);
    if (!is_valid_mod_id(id)) return false;
    out.mod_id = std::string(id);
    if (colon == std::string_view::npos) {
        out.version = Version{0, 0, 0, {}};
        return true;
    }
    // Parsed into a local, so a bad version leaves `out.version` untouched, although `out.mod_id`
    // is already set by then.
    Version version;
    if (!Version::from_string(text.substr(colon + 1), version)) return false;
    out.version = std::move(version);
    return true;
}

bool get_json_string_array(const nlohmann::json& value, std::vector<std::string>& out) {
    if (!value.is_array()) return false;
    out.clear();
    for (const auto& item : value) {
        if (!item.is_string()) {
            // A partial list is never handed back: ["a", 1] ends empty. A value that is no array
            // returns earlier and leaves `out` as it was.
            out.clear();
            return false;
        }
        out.push_back(item.get<std::string>());
    }
    return true;
}

// Stricter or looser identifier rules of is_valid_mod_id play no part here; they apply to the ids
// in dependency strings. The installer uses this same check for ids taken from a file's stem.
bool is_usable_mod_id(std::string_view id) { return is_plain_file_name(id); }

// Expects a fresh manifest: dependencies and native libraries are appended to what it already
// holds, not replaced. `config` may be null, and then the options are checked but not stored.
ModOpenError parse_mod_json(ParsedManifest& manifest, std::span<const std::uint8_t> bytes, std::string& detail,
                            config::Config* config) {
    json doc;
    std::string why;
    if (!parse_json_text(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), doc, why,
                         "mod.json")) {
        // The reader's reason, with the byte it stopped at or the limit it met, is the modder's
        // only pointer into the file.
        detail = std::move(why);
        return ModOpenError::FailedToParseManifest;
    }
    if (!doc.is_object()) return ModOpenError::InvalidManifestSchema;

    // Turns a getter's outcome into an error to return, or nothing when reading may go on. An
    // absent member is an error only if `required`.
    auto failure = [&](Field f, const char* key, bool required) -> std::optional<ModOpenError> {
        if (f == Field::WrongType) {
            detail = key;
            return ModOpenError::IncorrectManifestFieldType;
        }
        if (f == Field::Absent && required) {
            detail = key;
            return ModOpenError::MissingManifestField;
        }
        return std::nullopt;
    };

    // These texts are converted only after the member types are checked, so a wrongly typed
    // "dependencies" is reported before a malformed version.
    std::string game_id, version_text, minimum_text;
    if (auto e = failure(get_string(doc, "game_id", game_id), "game_id", true)) return *e;
    if (auto e = failure(get_string(doc, "id", manifest.mod_id), "id", true)) return *e;
    if (!is_usable_mod_id(manifest.mod_id)) {
        detail = "id";
        return ModOpenError::InvalidManifestSchema;
    }
    if (auto e = failure(get_string(doc, "display_name", manifest.display_name), "display_name", true)) return *e;
    if (auto e = failure(get_string(doc, "description", manifest.description), "description", false)) return *e;
    if (auto e = failure(get_string(doc, "short_description", manifest.short_description), "short_description", false))
        return *e;
    if (auto e = failure(get_string(doc, "version", version_text), "version", true)) return *e;
    if (auto e = failure(get_string_array(doc, "authors", manifest.authors), "authors", true)) return *e;
    if (auto e = failure(get_string(doc, "minimum_tarvo_version", minimum_text), "minimum_tarvo_version", true))
        return *e;
    // Set before the read, because the getter leaves the value alone when the member is absent.
    manifest.enabled_by_default = true;
    if (auto e = failure(get_bool(doc, "enabled_by_default", manifest.enabled_by_default), "enabled_by_default", false))
        return *e;
    manifest.custom_gamemode = false;
    if (auto e = failure(get_bool(doc, "custom_gamemode", manifest.custom_gamemode), "custom_gamemode", false))
        return *e;
    std::vector<std::string> required_deps, optional_deps;
    if (auto e = failure(get_string_array(doc, "dependencies", required_deps), "dependencies", false)) return *e;
    if (auto e = failure(get_string_array(doc, "optional_dependencies", optional_deps), "optional_dependencies", false))
        return *e;
    if (const auto it = doc.find("native_libraries"); it != doc.end()) {
        if (!it->is_object()) {
            detail = "native_libraries";
            return ModOpenError::IncorrectManifestFieldType;
        }
        for (const auto& [name, exports] : it->items()) {
            // A library is looked up beside the mod: a name with folders in it could lead
            // anywhere.
            if (!is_plain_file_name(name)) {
                detail = name;
                return ModOpenError::InvalidManifestSchema;
            }
            NativeLibraryEntry entry{name, {}};
            if (!get_json_string_array(exports, entry.exports)) {
                detail = "native_libraries";
                return ModOpenError::IncorrectManifestFieldType;
            }
            manifest.native_libraries.push_back(std::move(entry));
        }
    }
    const auto schema_it = doc.find("config_schema");
    if (schema_it != doc.end() && !schema_it->is_object()) {
        detail = "config_schema";
        return ModOpenError::IncorrectManifestFieldType;
    }
    manifest.game_ids = {game_id};

    if (!Version::from_string(version_text, manifest.version)) {
        detail = version_text;
        return ModOpenError::InvalidVersionString;
    }
    if (!Version::from_string(minimum_text, manifest.minimum_tarvo_version)) {
        detail = minimum_text;
        return ModOpenError::InvalidMinimumTarvoVersionString;
    }

    // Required dependencies go first, which decides the entry that the id lookup below finds.
    for (const auto* list : {&required_deps, &optional_deps}) {
        const bool optional = list == &optional_deps;
        for (const std::string& text : *list) {
            Dependency dep;
            if (!parse_dependency_string(text, dep)) {
                detail = text;
                return ModOpenError::InvalidDependencyString;
            }
            dep.optional = optional;
            // The current size is the index the entry is about to get, so this must come before
            // the push_back, which also moves `dep` away. emplace keeps the first index of an id:
            // with "a" and "b" required and "a:1.0.0" optional, the list holds three entries and
            // "a" still maps to 0.
            manifest.dependencies_by_id.emplace(dep.mod_id, manifest.dependencies.size());
            manifest.dependencies.push_back(std::move(dep));
        }
    }

    if (schema_it == doc.end()) return ModOpenError::Good;
    const auto options_it = schema_it->find("options");
    if (options_it == schema_it->end()) {
        detail = "options";
        return ModOpenError::MissingConfigSchemaField;
    }
    if (!options_it->is_array()) {
        detail = "options";
        return ModOpenError::IncorrectManifestFieldType;
    }
    // Options are found by id: a second option with an id already used would share the first
    // one's stored value whatever its own kind, and break every later save of the settings.
    std::unordered_set<std::string> option_ids;
    for (const json& element : *options_it) {
        const ModOpenError e = parse_config_option(element, detail, config);
        if (e != ModOpenError::Good) return e;
        const std::string& id = element["id"].get_ref<const std::string&>();  // checked by the parse
        if (!option_ids.insert(id).second) {
            detail = id;
            return ModOpenError::InvalidManifestSchema;
        }
    }
    // Dependencies between options are resolved against the filled config, so without one they are
    // not checked, and a manifest accepted here can still be refused when a config is passed.
    if (!config) return ModOpenError::Good;
    return parse_option_dependencies(*options_it, detail, *config);
}

}  // namespace tarvo::mods
