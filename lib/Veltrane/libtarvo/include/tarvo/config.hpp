#pragma once
// The configuration store: one settings area (a settings tab, or one mod's options) with an
// ordered schema of typed options, their applied values and, for areas that need the user to
// confirm, not-yet-applied ("temporary") values; dependencies that disable or hide options,
// change callbacks, refresh requests for the option pages, and the area's JSON file.
//
// A Config is used by one thread at a time and takes no lock. Change callbacks run
// synchronously inside the operation that calls them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace tarvo::config {

// The value of an option: empty, an enum value, a number, a string or a bool. Two values are
// equal when they hold the same alternative with equal contents (NaN equals nothing).
using ConfigValueVariant = std::variant<std::monostate, std::uint32_t, double, std::string, bool>;

// Builds a value from a plain C++ value: integers become enum values (u32), floating point
// numbers, text strings.
template <typename T>
ConfigValueVariant to_config_value(const T& v) {
    if constexpr (std::is_same_v<T, bool>) {
        return ConfigValueVariant(std::in_place_type<bool>, v);
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        return ConfigValueVariant(std::in_place_type<std::uint32_t>, static_cast<std::uint32_t>(v));
    } else if constexpr (std::is_floating_point_v<T>) {
        return ConfigValueVariant(std::in_place_type<double>, static_cast<double>(v));
    } else if constexpr (std::is_same_v<T, ConfigValueVariant>) {
        return v;
    } else {
        return ConfigValueVariant(std::in_place_type<std::string>, std::string(v));
    }
}

enum class ConfigOptionType : std::uint32_t { None = 0, Enum = 1, Number = 2, String = 3, Bool = 4 };

// One choice of an enum option. `key` is what the file holds, `name` the label.
struct ConfigOptionEnumOption {
    std::uint32_t value = 0;
    std::string key;
    std::string name;
};

struct ConfigOptionEnumDetails {
    std::vector<ConfigOptionEnumOption> options;  // display order
    std::uint32_t default_value = 0;

    // The first choice whose value equals `value`, or nullptr.
    const ConfigOptionEnumOption* find_option_from_value(std::uint32_t value) const;
    // The first choice whose key equals `key` when ASCII letters are compared as upper case.
    const ConfigOptionEnumOption* find_option_from_key(std::string_view key) const;
    // True when the list is empty, or no choice has this key (ignoring ASCII case) and none
    // has this value.
    bool can_add_option(std::string_view key, std::uint32_t value) const;
};

struct ConfigOptionNumberDetails {
    double min = 0.0;
    double max = 0.0;
    double step = 0.0;
    std::int32_t precision = 0;  // digits after the point; 0 also means "stored as an integer"
    bool percent = false;
    double default_value = 0.0;
};

struct ConfigOptionStringDetails {
    std::string default_value;
};

struct ConfigOptionBoolDetails {
    bool default_value = false;
};

using ConfigOptionVariant =
    std::variant<ConfigOptionEnumDetails, ConfigOptionNumberDetails, ConfigOptionStringDetails, ConfigOptionBoolDetails>;

struct ConfigOption {
    std::string id;
    std::string name;
    std::string description;  // rich text; may carry the UI's markup
    bool hidden = false;      // never shown, whatever the dependencies say
    ConfigOptionType type = ConfigOptionType::None;
    ConfigOptionVariant variant;

    // The default of the details as a value; empty for type None. Throws std::bad_variant_access
    // when the type and the details disagree.
    ConfigValueVariant default_value() const;
};

// A registry of dependencies of one kind (disable or hide): `dependents` maps a source option
// index to the options that depend on it, `values` maps a dependent to the source values for
// which the dependency holds. An option has at most one dependency of each kind.
struct ConfigOptionDependency {
    std::unordered_map<std::size_t, std::unordered_set<std::size_t>> dependents;
    std::unordered_map<std::size_t, std::vector<ConfigValueVariant>> values;

    void add_option_dependency(std::size_t dependent, std::size_t source, std::vector<ConfigValueVariant> source_values);
    // For each dependent of `source`: whether the dependency holds for `source_value`.
    // The pairs are ordered by dependent index.
    std::vector<std::pair<std::size_t, bool>> check_option_dependencies(std::size_t source,
                                                                       const ConfigValueVariant& source_value) const;
};

struct ConfigSchema {
    std::vector<ConfigOption> options;
    std::unordered_map<std::string, std::size_t> options_by_id;
    ConfigOptionDependency disable_dependencies;
    ConfigOptionDependency hidden_dependencies;
};

enum class OptionChangeContext : std::uint32_t { Load = 0, Temporary = 1, Permanent = 2 };

enum class ConfigOptionUpdateType : std::uint32_t {
    Disabled = 0,
    Hidden = 1,
    Error = 2,
    EnumOptionsDisabled = 3,
    Value = 4,
    Description = 5,
};

// (new value, old value, context).
using OptionChangeCallback = std::function<void(ConfigValueVariant, ConfigValueVariant, OptionChangeContext)>;
using OptionDeserializer = std::function<ConfigValueVariant(const nlohmann::json&)>;
using OptionSerializer = std::function<nlohmann::json(const ConfigValueVariant&)>;
// Receives the document read from the file (it may change it); returns whether to use it.
using ConfigValidator = std::function<bool(nlohmann::json&)>;

class Config {
public:
    Config(std::string name, std::string id, bool requires_confirmation = false);

    // ---- Building the schema (one thread, before the first load) ----
    void add_option(const ConfigOption& option);
    void add_enum_option(const std::string& id, const std::string& name, const std::string& description,
                         const std::vector<ConfigOptionEnumOption>& choices, std::uint32_t default_value, bool hidden = false);
    void add_number_option(const std::string& id, const std::string& name, const std::string& description, double min,
                           double max, double step, std::int32_t precision, bool percent, double default_value,
                           bool hidden = false);
    // A number from 0 to 100 in steps of 1, shown as a percentage, stored as an integer.
    void add_percent_number_option(const std::string& id, const std::string& name, const std::string& description,
                                   double default_value, bool hidden = false);
    void add_string_option(const std::string& id, const std::string& name, const std::string& description,
                           const std::string& default_value, bool hidden = false);
    void add_bool_option(const std::string& id, const std::string& name, const std::string& description,
                         bool default_value, bool hidden = false);
    // Replaces the option's callback. Ids the schema lacks throw std::out_of_range, as do the
    // other by-id operations below that name an unknown id.
    void add_option_change_callback(const std::string& id, OptionChangeCallback callback);
    // `dependent` is disabled (hidden) while `source` holds one of `values`.
    void add_option_disable_dependency(const std::string& dependent, const std::string& source,
                                       std::vector<ConfigValueVariant> values);
    void add_option_hidden_dependency(const std::string& dependent, const std::string& source,
                                      std::vector<ConfigValueVariant> values);
    // Convenience forms taking the values directly; integers become enum values.
    template <typename... V>
    void add_option_disable_dependency(const std::string& dependent, const std::string& source, V... values) {
        add_option_disable_dependency(dependent, source, std::vector<ConfigValueVariant>{to_config_value(values)...});
    }
    template <typename... V>
    void add_option_hidden_dependency(const std::string& dependent, const std::string& source, V... values) {
        add_option_hidden_dependency(dependent, source, std::vector<ConfigValueVariant>{to_config_value(values)...});
    }
    void add_option_deserializer(const std::string& id, OptionDeserializer deserializer);
    void add_option_serializer(const std::string& id, OptionSerializer serializer);

    // Called after a load that read a file, and after every write.
    std::function<void()> on_load;
    std::function<void()> on_save;

    // ---- Reading ----
    const ConfigSchema& get_config_schema() const { return schema_; }
    std::size_t option_count() const { return schema_.options.size(); }
    // Throws std::out_of_range "Option index out of range: <index>".
    const ConfigOption& get_option(std::size_t index) const;
    // Throws std::out_of_range "Option ID not found: <id>".
    const ConfigOption& get_option_by_id(const std::string& id) const;
    std::size_t get_option_index(const std::string& id) const;
    bool has_option(const std::string& id) const;
    // The read (applied) value; the default when none is stored; empty for an unknown id.
    ConfigValueVariant get_option_value(const std::string& id) const;
    // The same over the temporary values (what the option page of a confirming area shows).
    ConfigValueVariant get_temp_option_value(const std::string& id) const;
    bool is_option_disabled(std::size_t index) const;
    bool is_option_hidden(std::size_t index) const;
    bool is_enum_option_value_disabled(std::size_t index, std::uint32_t value) const;
    std::string get_option_error(std::size_t index) const;
    bool has_pending_changes() const { return !modified_options_.empty(); }

    // ---- Changing ----
    // Stores a new value (the temporary value when the area requires confirmation); an id with
    // no stored value changes nothing.
    void set_option_value(const std::string& id, const ConfigValueVariant& value);
    // Moves one temporary value into the read values; unknown ids are ignored.
    void apply_option_change(const std::string& id);
    // Throws away every temporary value (confirming areas only).
    void revert_temp_config();
    void set_option_disabled(const std::string& id, bool disabled);
    void set_enum_option_value_disabled(const std::string& id, std::uint32_t value, bool disabled);
    void report_error(const std::string& id, const std::string& text);
    void set_option_description(const std::string& id, const std::string& text);

    // Refresh requests for the option page: (option index, what to refresh), options in the
    // order of their first request. The page reads them and then clears them.
    std::vector<std::pair<std::size_t, std::vector<ConfigOptionUpdateType>>> option_updates;
    void clear_option_updates() { option_updates.clear(); }

    // ---- Storage ----
    // The file: the configuration folder (its "mod_config" subfolder for a mod) joined with
    // the storage file name.
    std::filesystem::path get_config_storage_path() const;
    // Applies pending temporary values (confirming areas), then writes the file.
    bool save();
    // Reads the file (or its backup) into the values; see the source for the exact steps.
    // A missing or unusable file keeps the defaults (and an ordinary area writes them out).
    // Returns false only when `validate` refuses the document.
    bool load(const ConfigValidator& validate = nullptr);
    nlohmann::json to_json() const;
    nlohmann::json storage_to_json() const;
    bool write_json_file(const nlohmann::json& document);
    // The value stored for one option in its JSON form (nullptr means "missing").
    ConfigValueVariant option_value_from_json(const ConfigOption& option, const nlohmann::json& value) const;

    // ---- Identity ----
    const std::string& get_name() const { return name_; }
    const std::string& get_id() const { return id_; }
    bool get_requires_confirmation() const { return requires_confirmation_; }
    bool is_loaded() const { return loaded_; }
    bool is_mod_config() const { return is_mod_config_; }
    const std::string& get_storage_file_name() const { return storage_file_name_; }
    const std::string& get_mod_version() const { return mod_version_; }
    void set_mod_id(const std::string& mod_id);
    void set_mod_version(const std::string& version);

private:
    friend Config make_mod_config();

    void call_change_callback(std::size_t index, const ConfigValueVariant& new_value, const ConfigValueVariant& old_value,
                              OptionChangeContext context);
    void update_modified_state(std::size_t index);
    void apply_option(std::size_t index);
    void apply_all();
    void evaluate_dependents(std::size_t source);
    void evaluate_all_dependents();
    void queue_option_update(std::size_t index, ConfigOptionUpdateType type);
    ConfigValueVariant page_value(std::size_t index) const;
    const ConfigValueVariant* stored_value(const std::unordered_map<std::string, ConfigValueVariant>& map,
                                           const std::string& id) const;

    std::string name_;
    std::string id_;
    bool requires_confirmation_ = false;
    std::unordered_set<std::size_t> modified_options_;
    bool loaded_ = false;
    bool is_mod_config_ = false;
    std::string storage_file_name_;
    std::string mod_version_;
    ConfigSchema schema_;
    std::unordered_map<std::string, ConfigValueVariant> values_;
    std::unordered_map<std::string, ConfigValueVariant> temp_values_;
    std::unordered_map<std::size_t, OptionChangeCallback> option_change_callbacks_;
    std::unordered_set<std::size_t> disabled_options_;
    std::unordered_set<std::size_t> hidden_options_;
    std::unordered_map<std::size_t, std::string> option_errors_;
    std::unordered_map<std::size_t, std::unordered_set<std::uint32_t>> disabled_enum_values_;
    std::unordered_map<std::string, OptionDeserializer> option_deserializers_;
    std::unordered_map<std::string, OptionSerializer> option_serializers_;
};

// Where a Config's file lives (the same as its member of that name).
inline std::filesystem::path get_config_storage_path(const Config& config) { return config.get_config_storage_path(); }

// A mod's Config: name "Mod Config", no id yet (set_mod_id gives it), no confirmation, stored
// in the mod layout under "mod_config".
Config make_mod_config();

}  // namespace tarvo::config
