/*
 * Holds a set of typed options, checks and stores their values, and moves them to and from a JSON
 * settings file. Each option has a permanent value and, when the configuration requires
 * confirmation, a temporary one that the page edits until it is applied or reverted. Options are
 * known by id outside and by their index in the schema inside, so options must be added before
 * callbacks, dependencies or serializers can refer to them. A change stores the value, calls the
 * option's callback and then works out which dependent options become disabled or hidden; what the
 * page has to redraw collects in option_updates. Loading tries the settings file, then its backup,
 * then falls back to the values already held, and ends by clearing that queue.
 */
#include "tarvo/config.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "tarvo/files.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/version.hpp"

namespace tarvo::config {

namespace {

// Works on ASCII alone, so the result does not depend on the locale and bytes of UTF-8 sequences
// pass through unchanged.
char ascii_upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    // Also keeps b[i] in range below, since the loop counts by the length of a.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (ascii_upper(a[i]) != ascii_upper(b[i])) return false;
    }
    return true;
}

// A whole-number option is stored as the value truncated toward zero to a signed 32-bit
// integer; values outside that range saturate and NaN is stored as 0.
std::int32_t truncate_to_int32(double v) {
    // Must come first: every comparison with NaN is false, so NaN would get past both range tests
    // and reach the cast, which is undefined for it.
    if (std::isnan(v)) return 0;
    // Both limits are exact as doubles. Past these two tests the cast is in range and drops the
    // fraction: 2.9 gives 2 and -2.9 gives -2.
    if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// The object that holds the options' members: the document itself, or its "storage" member
// for a mod. A null object means "no members". Anything else cannot be used.
const nlohmann::json* source_object(const nlohmann::json& document, bool mod_layout) {
    // Static because its address is returned and must outlive the call.
    static const nlohmann::json null_value;
    const nlohmann::json* source = &document;
    if (mod_layout) {
        // For a mod, a null document or an object without "storage" counts as having no members,
        // while an array, or a "storage" that holds a number, gives a null pointer and makes the
        // document unusable.
        if (document.is_null()) return &null_value;
        if (!document.is_object()) return nullptr;
        auto it = document.find("storage");
        source = it == document.end() ? &null_value : &*it;
    }
    return (source->is_object() || source->is_null()) ? source : nullptr;
}

// Reads a document whose shape the loader can use; false for a missing, unreadable, invalid
// or wrongly shaped file.
bool read_usable_document(std::istream& in, bool mod_layout, nlohmann::json& out) {
    // Parsed into a local first, so `out` changes only when the document can be used.
    nlohmann::json doc;
    if (!read_json(in, doc)) return false;
    if (!source_object(doc, mod_layout)) return false;
    out = std::move(doc);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Details and options

const ConfigOptionEnumOption* ConfigOptionEnumDetails::find_option_from_value(std::uint32_t value) const {
    // The first match wins; null means that no choice has this value, which storage_to_json takes
    // as a reason to leave the option out.
    for (const auto& o : options) {
        if (o.value == value) return &o;
    }
    return nullptr;
}

// Case is ignored, so a settings file with "high" still finds the choice "High".
const ConfigOptionEnumOption* ConfigOptionEnumDetails::find_option_from_key(std::string_view key) const {
    for (const auto& o : options) {
        if (equal_ignoring_ascii_case(o.key, key)) return &o;
    }
    return nullptr;
}

// Key and value must both be new. As keys are compared without case, "low" is refused when "Low"
// exists, even with a different value.
bool ConfigOptionEnumDetails::can_add_option(std::string_view key, std::uint32_t value) const {
    if (options.empty()) return true;
    return find_option_from_key(key) == nullptr && find_option_from_value(value) == nullptr;
}

// The alternative is named with in_place_type so that no implicit conversion picks another one;
// comparisons between values depend on this, as two variants with different alternatives are
// unequal. The option's type must agree with the details it holds, or std::get throws.
ConfigValueVariant ConfigOption::default_value() const {
    switch (type) {
        case ConfigOptionType::Enum:
            return ConfigValueVariant(std::in_place_type<std::uint32_t>, std::get<ConfigOptionEnumDetails>(variant).default_value);
        case ConfigOptionType::Number:
            return ConfigValueVariant(std::in_place_type<double>, std::get<ConfigOptionNumberDetails>(variant).default_value);
        case ConfigOptionType::String:
            return ConfigValueVariant(std::in_place_type<std::string>, std::get<ConfigOptionStringDetails>(variant).default_value);
        case ConfigOptionType::Bool:
            return ConfigValueVariant(std::in_place_type<bool>, std::get<ConfigOptionBoolDetails>(variant).default_value);
        default:
            return ConfigValueVariant{};
    }
}

void ConfigOptionDependency::add_option_dependency(std::size_t dependent, std::size_t source,
                                                   std::vector<ConfigValueVariant> source_values) {
    // A second dependency of the same kind replaces the first one whole.
    for (auto& [src, set] : dependents) {
        // The accepted values are kept per dependent, not per source. An entry left under the old
        // source would be tested against the values meant for the new one.
        if (src != source) set.erase(dependent);
    }
    dependents[source].insert(dependent);
    values[dependent] = std::move(source_values);
}

// Returns each dependent of the source with whether the source's value is among the accepted ones.
// The match needs the same alternative as well as the same value: a double 1.0 does not match an
// unsigned 1.
std::vector<std::pair<std::size_t, bool>> ConfigOptionDependency::check_option_dependencies(
    std::size_t source, const ConfigValueVariant& source_value) const {
    std::vector<std::pair<std::size_t, bool>> result;
    auto it = dependents.find(source);
    if (it == dependents.end()) return result;
    for (std::size_t d : it->second) {
        bool holds = false;
        if (auto v = values.find(d); v != values.end()) {
            holds = std::find(v->second.begin(), v->second.end(), source_value) != v->second.end();
        }
        result.emplace_back(d, holds);
    }
    // Sorted by option index so that callers handle dependents in a fixed order, whatever order
    // the set gives.
    std::sort(result.begin(), result.end());
    return result;
}

// ---------------------------------------------------------------------------------------
// Config: construction and schema

Config::Config(std::string name, std::string id, bool requires_confirmation)
    : name_(std::move(name)), id_(std::move(id)), requires_confirmation_(requires_confirmation) {
    storage_file_name_ = id_ + ".json";
}

Config make_mod_config() {
    Config c("Mod Config", "", false);
    // The constructor has made ".json" out of the empty id; the name stays empty until set_mod_id
    // supplies the real one.
    c.storage_file_name_.clear();
    c.is_mod_config_ = true;
    return c;
}

// Changes the id and the file name together, so it has to run before load or save for those to
// reach this mod's file.
void Config::set_mod_id(const std::string& mod_id) {
    id_ = mod_id;
    storage_file_name_ = mod_id + ".json";
}

void Config::set_mod_version(const std::string& version) { mod_version_ = version; }

// Options are only ever appended, so an index handed out here stays valid as the key of the
// callbacks, errors, dependencies and state sets. The option starts out with its default value.
void Config::add_option(const ConfigOption& option) {
    schema_.options.push_back(option);
    const std::size_t index = schema_.options.size() - 1;
    schema_.options_by_id[option.id] = index;
    ConfigValueVariant def = option.default_value();
    // The temporary map is filled only with confirmation and is otherwise empty. This copy has to
    // be made before `def` is moved from on the next line.
    if (requires_confirmation_) temp_values_[option.id] = def;
    values_[option.id] = std::move(def);
}

void Config::add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                             const std::vector<ConfigOptionEnumOption>& choices, std::uint32_t default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Enum,
                            ConfigOptionEnumDetails{choices, default_value}});
}

void Config::add_number_option(const std::string& id, const std::string& name, const std::string& description,
                               double min, double max, double step, std::int32_t precision, bool percent,
                               double default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Number,
                            ConfigOptionNumberDetails{min, max, step, precision, percent, default_value}});
}

void Config::add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                       double default_value, bool hidden) {
    // Range 0 to 100 in steps of 1; precision 0 means that the value is saved as a whole number.
    add_number_option(id, name, description, 0.0, 100.0, 1.0, 0, true, default_value, hidden);
}

void Config::add_string_option(const std::string& id, const std::string& name, const std::string& description,
                               const std::string& default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::String,
                            ConfigOptionStringDetails{default_value}});
}

void Config::add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                             bool default_value, bool hidden) {
    add_option(ConfigOption{id, name, description, hidden, ConfigOptionType::Bool, ConfigOptionBoolDetails{default_value}});
}

void Config::add_option_change_callback(const std::string& id, OptionChangeCallback callback) {
    // Keyed by index, and get_option_index throws for an unknown id, so the option must exist
    // already. A second callback for the same option replaces the first.
    option_change_callbacks_[get_option_index(id)] = std::move(callback);
}

// The dependent is disabled while the source's value is one of `values`. With a single false in
// the list, for instance, switching a Bool source off disables the dependent. Nothing is evaluated
// here; that waits for the next change of the source, a revert or a load.
void Config::add_option_disable_dependency(const std::string& dependent, const std::string& source,
                                           std::vector<ConfigValueVariant> values) {
    schema_.disable_dependencies.add_option_dependency(get_option_index(dependent), get_option_index(source),
                                                       std::move(values));
}

void Config::add_option_hidden_dependency(const std::string& dependent, const std::string& source,
                                          std::vector<ConfigValueVariant> values) {
    schema_.hidden_dependencies.add_option_dependency(get_option_index(dependent), get_option_index(source),
                                                      std::move(values));
}

void Config::add_option_deserializer(const std::string& id, OptionDeserializer deserializer) {
    // Called only for its exception: an unknown id is refused before anything is stored.
    get_option_index(id);
    option_deserializers_[id] = std::move(deserializer);
}

void Config::add_option_serializer(const std::string& id, OptionSerializer serializer) {
    get_option_index(id);
    option_serializers_[id] = std::move(serializer);
}

// ---------------------------------------------------------------------------------------
// Reading

const ConfigOption& Config::get_option(std::size_t index) const {
    if (index >= schema_.options.size()) throw std::out_of_range("Option index out of range: " + std::to_string(index));
    return schema_.options[index];
}

std::size_t Config::get_option_index(const std::string& id) const {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) throw std::out_of_range("Option ID not found: " + id);
    return it->second;
}

const ConfigOption& Config::get_option_by_id(const std::string& id) const { return schema_.options[get_option_index(id)]; }

bool Config::has_option(const std::string& id) const { return schema_.options_by_id.count(id) != 0; }

const ConfigValueVariant* Config::stored_value(const std::unordered_map<std::string, ConfigValueVariant>& map,
                                               const std::string& id) const {
    auto it = map.find(id);
    return it == map.end() ? nullptr : &it->second;
}

// An unknown id gives an empty variant here, whereas get_option_by_id throws for it.
ConfigValueVariant Config::get_option_value(const std::string& id) const {
    if (const ConfigValueVariant* v = stored_value(values_, id)) return *v;
    if (has_option(id)) return get_option_by_id(id).default_value();
    return ConfigValueVariant{};
}

// Without confirmation no temporary value exists, so this returns the option's default and not its
// current value. Code that wants what the page shows uses page_value.
ConfigValueVariant Config::get_temp_option_value(const std::string& id) const {
    if (const ConfigValueVariant* v = stored_value(temp_values_, id)) return *v;
    if (has_option(id)) return get_option_by_id(id).default_value();
    return ConfigValueVariant{};
}

bool Config::is_option_disabled(std::size_t index) const { return disabled_options_.count(index) != 0; }

bool Config::is_option_hidden(std::size_t index) const {
    // Hidden either by its own definition, which no dependency can undo, or by a dependency at the
    // moment. An index out of range throws in get_option, while is_option_disabled just returns
    // false.
    return get_option(index).hidden || hidden_options_.count(index) != 0;
}

bool Config::is_enum_option_value_disabled(std::size_t index, std::uint32_t value) const {
    auto it = disabled_enum_values_.find(index);
    return it != disabled_enum_values_.end() && it->second.count(value) != 0;
}

std::string Config::get_option_error(std::size_t index) const {
    auto it = option_errors_.find(index);
    return it == option_errors_.end() ? std::string{} : it->second;
}

// ---------------------------------------------------------------------------------------
// Changing

void Config::call_change_callback(std::size_t index, const ConfigValueVariant& new_value,
                                  const ConfigValueVariant& old_value, OptionChangeContext context) {
    auto it = option_change_callbacks_.find(index);
    if (it == option_change_callbacks_.end()) return;
    // Load passes the same value as old and new, so it has to skip the comparison or no callback
    // would run. In the other contexts an unchanged value stays silent.
    if (context == OptionChangeContext::Load || new_value != old_value) it->second(new_value, old_value, context);
}

// Compares instead of just marking, so setting an option back to its permanent value takes it out
// of the modified set again.
void Config::update_modified_state(std::size_t index) {
    const std::string& id = schema_.options[index].id;
    if (get_temp_option_value(id) != get_option_value(id)) {
        modified_options_.insert(index);
    } else {
        modified_options_.erase(index);
    }
}

// Writes to the temporary value when confirmation is required and to the permanent one otherwise;
// unknown ids are ignored. The value must hold the alternative of the option's type, because
// storage_to_json reads it with std::get.
void Config::set_option_value(const std::string& id, const ConfigValueVariant& value) {
    auto& target = requires_confirmation_ ? temp_values_ : values_;
    auto it = target.find(id);
    if (it == target.end()) return;
    auto idx_it = schema_.options_by_id.find(id);
    if (idx_it == schema_.options_by_id.end()) return;
    const std::size_t index = idx_it->second;
    // Copied before the overwrite, as the callback is given both. The new value is stored first,
    // so a callback that reads the configuration already sees it.
    ConfigValueVariant old_value = it->second;
    it->second = value;
    if (requires_confirmation_) {
        update_modified_state(index);
        call_change_callback(index, value, old_value, OptionChangeContext::Temporary);
    } else {
        call_change_callback(index, value, old_value, OptionChangeContext::Permanent);
    }
    // Comes after the callback and reads the stored value afresh, so if the callback changed this
    // option again, the dependents follow the final value.
    evaluate_dependents(index);
}

// Copies the temporary value over the permanent one and reports it as a permanent change if the
// two differ. Taking the index out of modified_options_ is left to the caller.
void Config::apply_option(std::size_t index) {
    const std::string& id = schema_.options[index].id;
    ConfigValueVariant old_value = get_option_value(id);
    ConfigValueVariant new_value = get_temp_option_value(id);
    values_[id] = new_value;
    call_change_callback(index, new_value, old_value, OptionChangeContext::Permanent);
}

// Dependents are not evaluated again: with confirmation they follow the temporary value, which
// applying does not change.
void Config::apply_option_change(const std::string& id) {
    auto it = schema_.options_by_id.find(id);
    if (it == schema_.options_by_id.end()) return;
    apply_option(it->second);
    modified_options_.erase(it->second);
}

void Config::apply_all() {
    for (std::size_t i = 0; i < schema_.options.size(); ++i) apply_option(i);
    modified_options_.clear();
}

void Config::revert_temp_config() {
    if (!requires_confirmation_) return;
    modified_options_.clear();
    // Restores every temporary value and reports each one that differs as a temporary change;
    // permanent values stay as they are.
    for (std::size_t i = 0; i < schema_.options.size(); ++i) {
        const std::string& id = schema_.options[i].id;
        ConfigValueVariant old_temp = get_temp_option_value(id);
        ConfigValueVariant new_temp = get_option_value(id);
        temp_values_[id] = new_temp;
        call_change_callback(i, new_temp, old_temp, OptionChangeContext::Temporary);
    }
    // Every option is queued, changed or not, so the page shows all values anew. Dependents come
    // last because they need all sources restored.
    for (std::size_t i = 0; i < schema_.options.size(); ++i) queue_option_update(i, ConfigOptionUpdateType::Value);
    evaluate_all_dependents();
}

ConfigValueVariant Config::page_value(std::size_t index) const {
    const std::string& id = schema_.options[index].id;
    return requires_confirmation_ ? get_temp_option_value(id) : get_option_value(id);
}

// Updates the disabled and hidden state of the options that depend on this one. Only flags change,
// never values, so there is no chain to follow from one dependent to the next.
void Config::evaluate_dependents(std::size_t source) {
    const ConfigValueVariant v = page_value(source);
    for (const auto& [d, holds] : schema_.disable_dependencies.check_option_dependencies(source, v)) {
        // Only a real flip goes on, which keeps the queue free of updates that change nothing.
        if (holds == is_option_disabled(d)) continue;
        if (holds) disabled_options_.insert(d);
        else disabled_options_.erase(d);
        queue_option_update(d, ConfigOptionUpdateType::Disabled);
    }
    for (const auto& [d, holds] : schema_.hidden_dependencies.check_option_dependencies(source, v)) {
        // An option hidden by definition is left out: is_option_hidden is true for it regardless,
        // so each evaluation with `holds` false would look like a flip and queue an update.
        if (d >= schema_.options.size() || schema_.options[d].hidden) continue;
        if (holds == is_option_hidden(d)) continue;
        if (holds) hidden_options_.insert(d);
        else hidden_options_.erase(d);
        queue_option_update(d, ConfigOptionUpdateType::Hidden);
    }
}

void Config::evaluate_all_dependents() {
    for (std::size_t i = 0; i < schema_.options.size(); ++i) evaluate_dependents(i);
}

// Keeps one entry per option, in order of its first update, and appends further types to it. Value
// for option 3, Error for option 1, then Disabled for option 3 gives 3: Value, Disabled and 1:
// Error.
void Config::queue_option_update(std::size_t index, ConfigOptionUpdateType type) {
    for (auto& [i, types] : option_updates) {
        if (i == index) {
            types.push_back(type);
            return;
        }
    }
    option_updates.emplace_back(index, std::vector<ConfigOptionUpdateType>{type});
}

// Shares its set with the disable dependencies, so for an option that has one, the next evaluation
// of its source overrides the state set here.
void Config::set_option_disabled(const std::string& id, bool disabled) {
    const std::size_t index = get_option_index(id);
    if (disabled == is_option_disabled(index)) return;
    if (disabled) disabled_options_.insert(index);
    else disabled_options_.erase(index);
    queue_option_update(index, ConfigOptionUpdateType::Disabled);
}

void Config::set_enum_option_value_disabled(const std::string& id, std::uint32_t value, bool disabled) {
    const std::size_t index = get_option_index(id);
    // Creates an empty set on first use, which is_enum_option_value_disabled reads the same as no
    // set. The update is queued even when the state does not change.
    auto& set = disabled_enum_values_[index];
    if (disabled) set.insert(value);
    else set.erase(value);
    queue_option_update(index, ConfigOptionUpdateType::EnumOptionsDisabled);
}

void Config::report_error(const std::string& id, const std::string& text) {
    const std::size_t index = get_option_index(id);
    // Replaces the earlier error. An empty text reads back from get_option_error just like no
    // error.
    option_errors_[index] = text;
    queue_option_update(index, ConfigOptionUpdateType::Error);
}

void Config::set_option_description(const std::string& id, const std::string& text) {
    const std::size_t index = get_option_index(id);
    schema_.options[index].description = text;
    queue_option_update(index, ConfigOptionUpdateType::Description);
}

// ---------------------------------------------------------------------------------------
// Storage

std::filesystem::path Config::get_config_storage_path() const {
    std::filesystem::path folder = get_config_path();
    // Mods get a subfolder of their own, so a mod's file cannot collide with one of the program's
    // that has the same name.
    if (is_mod_config_) folder /= "mod_config";
    return folder / storage_file_name_;
}

// Writes permanent values only; changes not yet applied are left out. A custom serializer takes
// precedence over the handling by type.
nlohmann::json Config::storage_to_json() const {
    nlohmann::json storage = nlohmann::json::object();
    for (const ConfigOption& option : schema_.options) {
        const ConfigValueVariant value = get_option_value(option.id);
        if (auto s = option_serializers_.find(option.id); s != option_serializers_.end()) {
            storage[option.id] = s->second(value);
            continue;
        }
        switch (option.type) {
            case ConfigOptionType::Enum: {
                const auto& details = std::get<ConfigOptionEnumDetails>(option.variant);
                // Saved as the key, not the number, so a file stays valid when the numbers of the
                // choices change. A value that matches no choice is left out, and the next load
                // then takes the default.
                if (const auto* choice = details.find_option_from_value(std::get<std::uint32_t>(value))) {
                    storage[option.id] = choice->key;
                }
                break;
            }
            case ConfigOptionType::Number: {
                const auto& details = std::get<ConfigOptionNumberDetails>(option.variant);
                const double x = std::get<double>(value);
                // With precision 0 the value is written as an integer, so 30.0 is stored as 30;
                // option_value_from_json accepts both forms.
                if (details.precision != 0) storage[option.id] = x;
                else storage[option.id] = truncate_to_int32(x);
                break;
            }
            case ConfigOptionType::String:
                storage[option.id] = std::get<std::string>(value);
                break;
            case ConfigOptionType::Bool:
                storage[option.id] = std::get<bool>(value);
                break;
            default:
                break;
        }
    }
    return storage;
}

// A mod's options sit under "storage", where source_object looks for them. The id and versions
// beside it are not read by load itself, but its validator receives the whole document.
nlohmann::json Config::to_json() const {
    if (!is_mod_config_) return storage_to_json();
    nlohmann::json doc = nlohmann::json::object();
    doc["mod_id"] = id_;
    doc["mod_version"] = mod_version_;
    doc["tarvo_version"] = get_project_version().to_string();
    doc["storage"] = storage_to_json();
    return doc;
}

bool Config::write_json_file(const nlohmann::json& document) {
    const std::string text = json_file_text(document);
    bool ok = false;
    // A mod id from a manifest such as "../x" must not lead the write out of the folder.
    if (is_plain_file_name(storage_file_name_)) {
        ok = save_settings_file(get_config_storage_path(), text);
    } else {
        std::fprintf(stderr, "[WARN] Settings of \"%s\" not written: \"%s\" is no plain file name\n", id_.c_str(),
                     storage_file_name_.c_str());
    }
    // Runs even when nothing was written; only the return value tells whether the file was saved.
    if (on_save) on_save();
    return ok;
}

bool Config::save() {
    // The condition is needed: without confirmation the temporary map is empty, and apply_all
    // would put the defaults over the current values.
    if (requires_confirmation_) apply_all();
    return write_json_file(to_json());
}

// A member that is missing (passed as null) or of the wrong JSON type gives the option's default
// instead of an error. A custom deserializer is asked first and has to cope with such input
// itself.
ConfigValueVariant Config::option_value_from_json(const ConfigOption& option, const nlohmann::json& value) const {
    if (auto d = option_deserializers_.find(option.id); d != option_deserializers_.end()) return d->second(value);
    switch (option.type) {
        case ConfigOptionType::Number:
            // is_number covers integers too, which whole-number options need, as they are saved
            // without a fraction.
            if (value.is_number()) return ConfigValueVariant(std::in_place_type<double>, value.get<double>());
            return option.default_value();
        case ConfigOptionType::String:
            if (value.is_string()) return ConfigValueVariant(std::in_place_type<std::string>, value.get<std::string>());
            return option.default_value();
        case ConfigOptionType::Bool:
            if (value.is_boolean()) return ConfigValueVariant(std::in_place_type<bool>, value.get<bool>());
            return option.default_value();
        case ConfigOptionType::Enum: {
            const auto& details = std::get<ConfigOptionEnumDetails>(option.variant);
            if (value.is_string()) {
                if (const auto* choice = details.find_option_from_key(value.get_ref<const std::string&>())) {
                    return ConfigValueVariant(std::in_place_type<std::uint32_t>, choice->value);
                }
            }
            return ConfigValueVariant(std::in_place_type<std::uint32_t>, details.default_value);
        }
        default:
            return ConfigValueVariant{};
    }
}

// Returns false only when the validator rejects the document, and then values, pending changes and
// loaded_ are as before. A missing or damaged file is no failure.
bool Config::load(const ConfigValidator& validate) {
    const std::filesystem::path path = get_config_storage_path();
    nlohmann::json document;
    bool have_document = false;
    if (!is_plain_file_name(storage_file_name_)) {
        std::fprintf(stderr, "[WARN] Settings of \"%s\" not read: \"%s\" is no plain file name\n", id_.c_str(),
                     storage_file_name_.c_str());
    } else {
        std::ifstream in = open_regular_input_file(path);
        have_document = read_usable_document(in, is_mod_config_, document);
        // A file that opened but could not be used is damaged: its text is kept where no
        // later save overwrites it, and reported once.
        if (!have_document && in.is_open()) keep_damaged_file(path);
    }
    // Tried both when the main file is missing and when it could not be used. The name is checked
    // again since the backup's path is derived from it.
    if (!have_document && is_plain_file_name(storage_file_name_)) {
        std::ifstream backup = open_regular_input_file(backup_file_path(path));
        have_document = read_usable_document(backup, is_mod_config_, document);
    }

    if (!have_document) {
        // Comes before save, which applies the temporary values: edits still pending would
        // otherwise be written as permanent.
        if (requires_confirmation_) revert_temp_config();
        // Creates the program's settings file with the current values. For a mod nothing is
        // written until something calls save. Neither the validator nor on_load runs on this path.
        if (!is_mod_config_) save();
        evaluate_all_dependents();
        option_updates.clear();
        loaded_ = true;
        return true;
    }

    // Runs before any value is touched, so a rejected document changes no option.
    if (validate && !validate(document)) return false;

    // The validator may have changed the document; a shape it left unusable reads as empty.
    static const nlohmann::json no_members;
    // Points into `document`, or at a static null, so the document has to live until the loop is
    // done.
    const nlohmann::json* source = source_object(document, is_mod_config_);
    if (!source) source = &no_members;
    modified_options_.clear();
    for (std::size_t i = 0; i < schema_.options.size(); ++i) {
        const ConfigOption& option = schema_.options[i];
        // A null member makes option_value_from_json return the default, so an option missing from
        // the file is reset and does not keep its earlier value.
        nlohmann::json member;  // null when missing
        if (source->is_object()) {
            if (auto it = source->find(option.id); it != source->end()) member = *it;
        }
        ConfigValueVariant value = option_value_from_json(option, member);
        values_[option.id] = value;
        // Both maps receive the same value, which is why clearing modified_options_ beforehand is
        // right.
        if (requires_confirmation_) temp_values_[option.id] = value;
        // Called inside the loop, so a callback that reads an option further down the schema still
        // sees its value from before the load.
        call_change_callback(i, value, value, OptionChangeContext::Load);
    }
    // Waits until all values are in place, as a dependent may come before its source in the
    // schema. The updates this queues are dropped next, being part of the loaded state and not
    // changes to it.
    evaluate_all_dependents();
    option_updates.clear();
    loaded_ = true;
    // Comes last, so the handler finds the values, the dependencies and loaded_ complete.
    if (on_load) on_load();
    return true;
}

}  // namespace tarvo::config
