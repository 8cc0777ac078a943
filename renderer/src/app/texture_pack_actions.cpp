/*
 * Turns mod callbacks and an on/off config option into queued actions, which
 * applyTexturePackActions later drains on its caller's thread. Two sets hold the outcome: packs
 * enabled as mods, and packs switched off by their option. A pack is active when it is in the
 * first set and not in the second. The active packs, sorted by mod order, become the directory
 * list given to the replacement packs.
 */
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include <concurrentqueue/concurrentqueue.h>

#include "qx64/app/qx64_context.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvoui/ui_runtime.hpp"

namespace tarvoui::renderer {
namespace {

struct TexturePackEnableAction {
    std::string modId;
};
struct TexturePackDisableAction {
    std::string modId;
};
// The secondary pair follows the mod's option, not the mod itself, so it can arrive for a pack
// that is not enabled and is remembered until it is.
struct TexturePackSecondaryEnableAction {
    std::string modId;
};
struct TexturePackSecondaryDisableAction {
    std::string modId;
};
// Carries no data: taking it off the queue marks a change, and the rebuild then reads the mod
// order afresh.
struct TexturePackUpdateAction {};

using TexturePackAction = std::variant<TexturePackEnableAction, TexturePackDisableAction,
                                       TexturePackSecondaryEnableAction, TexturePackSecondaryDisableAction,
                                       TexturePackUpdateAction>;

moodycamel::ConcurrentQueue<TexturePackAction>& actionQueue() {
    // Built on first use, which the language makes thread-safe. 1024 is only the initial capacity,
    // since enqueue can allocate more.
    static moodycamel::ConcurrentQueue<TexturePackAction> queue(1024);
    return queue;
}

// Each producing thread enqueues through its own producer, so that its actions keep their order.
void queueAction(TexturePackAction action) {
    thread_local moodycamel::ProducerToken token(actionQueue());
    if (!token.valid()) return;  // no producer could be made: the action is dropped
    actionQueue().enqueue(token, std::move(action));
}

}  // namespace

const std::string& hdTexturePackOptionId() {
    static const std::string id = "_tarvo_texture_pack_enabled";
    return id;
}

void enableTexturePackMod(tarvo::mods::ModContext& context, tarvo::mods::ModHandle& mod) {
    const std::string& modId = mod.manifest.mod_id;
    // Queued before the option is looked at, so a mod without a usable option still has its pack
    // enabled by the early returns below.
    queueAction(TexturePackEnableAction{modId});
    const tarvo::config::ConfigSchema& schema = context.get_mod_config_schema(modId);
    const auto found = schema.options_by_id.find(hdTexturePackOptionId());
    // The map yields an index into schema.options, which is checked against the size before it is
    // used.
    if (found == schema.options_by_id.end() || found->second >= schema.options.size()) return;
    const tarvo::config::ConfigOption& option = schema.options[found->second];
    bool enable = false;
    if (option.type == tarvo::config::ConfigOptionType::Enum) {
        const auto* details = std::get_if<tarvo::config::ConfigOptionEnumDetails>(&option.variant);
        if (details == nullptr || details->options.size() != 2) return;
        const tarvo::config::ConfigValueVariant value = context.get_mod_config_value(modId, option.id);
        const auto* number = std::get_if<std::uint32_t>(&value);
        // In the two-value enum 0 means off and 1 means on; a value held as another type counts as
        // off.
        enable = number != nullptr && *number != 0;
    } else if (option.type == tarvo::config::ConfigOptionType::Bool) {
        const tarvo::config::ConfigValueVariant value = context.get_mod_config_value(modId, option.id);
        const auto* flag = std::get_if<bool>(&value);
        enable = flag != nullptr && *flag;
    } else {
        return;
    }
    // One of the two is sent in either case, because an on option must also remove an entry left
    // in the disabled set by an earlier off.
    if (enable)
        queueAction(TexturePackSecondaryEnableAction{modId});
    else
        queueAction(TexturePackSecondaryDisableAction{modId});
}

void disableTexturePackMod(tarvo::mods::ModContext&, tarvo::mods::ModHandle& mod) {
    queueAction(TexturePackDisableAction{mod.manifest.mod_id});
}

void queueTexturePackUpdate(tarvo::mods::ModContext&) { queueAction(TexturePackUpdateAction{}); }

tarvo::mods::ModContentType texturePackContentType() {
    tarvo::mods::ModContentType type;
    type.content_filename = "qx64.json";
    type.allow_runtime_toggle = true;
    type.on_enabled = &enableTexturePackMod;
    type.on_disabled = &disableTexturePackMod;
    type.on_reordered = &queueTexturePackUpdate;
    return type;
}

const std::string& texturePackContainerExtension() {
    static const std::string extension = "qxz";
    return extension;
}

void secondaryEnableTexturePack(const std::string& modId) { queueAction(TexturePackSecondaryEnableAction{modId}); }
void secondaryDisableTexturePack(const std::string& modId) { queueAction(TexturePackSecondaryDisableAction{modId}); }

// True only for the special option id with a type that can act as a switch: a Bool, or an Enum
// with exactly two values. Other ids return false without a message, so showErrors matters only
// for a mistyped special option.
bool checkHdTexturePackOption(const tarvo::config::ConfigOption& option, bool showErrors) {
    if (option.id != hdTexturePackOptionId()) return false;
    const std::string lead = "Mod has the special config option id for enabling an HD texture pack (\"" + option.id + "\")";
    switch (option.type) {
    case tarvo::config::ConfigOptionType::Bool: return true;
    case tarvo::config::ConfigOptionType::Enum: {
        const auto* details = std::get_if<tarvo::config::ConfigOptionEnumDetails>(&option.variant);
        if (details != nullptr && details->options.size() == 2) return true;
        if (showErrors) tarvoui::message_box(lead + ", but the config option doesn't have exactly 2 values.");
        return false;
    }
    default:
        if (showErrors) tarvoui::message_box(lead + ", but the config option is not an enum.");
        return false;
    }
}

// Applies all waiting actions first and rebuilds the list once, so a burst of toggles costs a
// single load. Inserting or erasing an id twice has no further effect.
void QX64Context::applyTexturePackActions() {
    bool changed = false;
    TexturePackAction action;
    while (actionQueue().try_dequeue(action)) {
        changed = true;
        std::visit(
            [&](auto& a) {
                using A = std::decay_t<decltype(a)>;
                if constexpr (std::is_same_v<A, TexturePackEnableAction>) {
                    enabledTexturePacks_.insert(a.modId);
                } else if constexpr (std::is_same_v<A, TexturePackDisableAction>) {
                    enabledTexturePacks_.erase(a.modId);
                } else if constexpr (std::is_same_v<A, TexturePackSecondaryEnableAction>) {
                    secondaryDisabledTexturePacks_.erase(a.modId);
                } else if constexpr (std::is_same_v<A, TexturePackSecondaryDisableAction>) {
                    secondaryDisabledTexturePacks_.insert(a.modId);
                }
            },
            action);
    }
    // With nothing dequeued the loaded directories stand; a reload would make the caller wait for
    // the cache again.
    if (!changed) return;
    std::vector<std::pair<tarvo::mods::Index, std::string>> active;
    for (const std::string& id : enabledTexturePacks_) {
        if (secondaryDisabledTexturePacks_.count(id) == 0) active.emplace_back(tarvo::mods::get_mod_order_index(id), id);
    }
    // Lowest order index first: packs at indices 4, 0 and 2 are passed on as 0, 2, 4. The sets'
    // own iteration order does not matter.
    std::sort(active.begin(), active.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<QX64::ReplacementDirectory> directories;
    directories.reserve(active.size());
    for (const auto& entry : active) directories.push_back({.path = tarvo::mods::get_mod_path(entry.second), .basePath = {}, .name = entry.second});
    if (!application_ || !application_->replacementPacks) return;
    if (directories.empty())
        application_->replacementPacks->clearReplacements();
    else
        application_->replacementPacks->loadReplacementDirectories(directories);
}

}  // namespace tarvoui::renderer
