/*
 * Loads a JSON description of replacement textures, writes it back, and works out which image file
 * of a pack serves each texture hash. Loading fills the texture list and then builds an index from
 * numeric hash to list position, which the add and get calls share. Path resolution takes each
 * texture's stated path, or else matches file names against its hash text, and hands the hits to
 * one function that settles operation and shift through defaults and wildcard filters. Resolved
 * entries keep the database's own operation and shift beside the settled ones, so both can be
 * settled again after filters or defaults change.
 */
#include "qx64/textures/replacement_database.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "json_values.hpp"
#include "qx64/textures/file_system.hpp"

namespace QX64 {

using nlohmann::json;

namespace {

// Row numbers are cast straight to and from the enum values, so the order of words in these tables
// must stay the order of the enumerators.
constexpr std::array<const char*, 2> AutoPathWords = {"qx64", "rice"};
constexpr std::array<const char*, 4> OperationWords = {"preload", "stream", "stall", "auto"};
constexpr std::array<const char*, 3> ShiftWords = {"none", "half", "auto"};

// A keyword outside the table, or a value that is no string, reads as the table's first row.
template <typename E, std::size_t N>
E readKeyword(const json& object, const char* key, const char* missing, const std::array<const char*, N>& words) {
    // Looked at in place: a copy of an arbitrary value would copy its whole tree.
    const auto it = object.find(key);
    // Only a missing key takes the `missing` word. A present but wrong value does not:
    // "operation": 5 and "operation": "Stream" both give row 0, "preload", since the comparison is
    // case-sensitive.
    if (it != object.end() && !it->is_string()) return static_cast<E>(0);
    // The view points into the JSON string itself, so it holds only while `object` is alive and
    // unchanged.
    const std::string_view word = it == object.end() ? std::string_view(missing) : it->get_ref<const std::string&>();
    for (std::size_t i = 0; i < N; ++i) {
        if (word == words[i]) return static_cast<E>(i);
    }
    return static_cast<E>(0);
}

template <typename E, std::size_t N>
const char* writeKeyword(E value, const std::array<const char*, N>& words) {
    const auto i = static_cast<std::size_t>(value);
    // The bound check keeps a value outside the table from indexing past its end; it is written as
    // the first word.
    return i < N ? words[i] : words[0];
}

// The list under `key`, empty when missing; anything but an array is the library's type error.
// The elements are referred to, never copied.
const json::array_t& readList(const json& object, const char* key) {
    // Static because a reference to it is returned and must outlive the call.
    static const json::array_t empty;
    const auto it = object.find(key);
    if (it == object.end()) return empty;
    if (!it->is_array()) {
        throw json::type_error::create(302, std::string("type must be array, but is ") + it->type_name(), &*it);
    }
    return it->get_ref<const json::array_t&>();
}

// Needed before any find(): on a non-object the library's find() just returns end(), so an array
// in place of the database would load as an empty one instead of failing.
void requireObject(const json& value, const char* what) {
    if (!value.is_object()) {
        throw json::type_error::create(302, std::string(what) + " must be an object, not " + value.type_name(), &value);
    }
}

std::string forwardSlashes(std::string s) {
    for (char& c : s) {
        if (c == '\\') c = '/';
    }
    return s;
}

// Changes ASCII letters only and ignores the locale, so the bytes of UTF-8 names pass through
// untouched.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

bool endsWithIgnoringCase(std::string_view s, std::string_view suffix) {
    if (s.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (lower(s[s.size() - suffix.size() + i]) != lower(suffix[i])) return false;
    }
    return true;
}

}  // namespace

// Greedy match with one point of return, so it needs neither recursion nor extra memory. Letter
// case counts, and '/' is an ordinary character that a star can run across.
bool matchWildcard(std::string_view pattern, std::string_view text) {
    if (text.empty()) {
        for (const char c : pattern) {
            if (c != '*') return false;
        }
        return true;
    }
    std::size_t p = 0, t = 0;
    std::size_t starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // The star first stands for nothing; its place and the text position are kept so that
            // a later mismatch can come back here.
            starP = p;
            starT = t;
            ++p;
        } else if (starP == std::string_view::npos) {
            return false;
        } else {
            // The latest star takes one more character and the rest of the pattern is tried again.
            // With "a*c" on "abcc" the star takes "b", the "c" matches too early, and the star
            // then takes "bc" so the last "c" ends both. Earlier stars need no retry, as the
            // latest one can absorb the difference.
            t = ++starT;
            p = starP + 1;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    // The text is used up here, so anything left in the pattern after trailing stars means no
    // match.
    return p == pattern.size();
}

// Malformed input leaves by the JSON library's exceptions, so a caller never receives a
// half-filled database.
ReplacementDatabase ReplacementDatabase::fromJSON(const json& j) {
    requireObject(j, "the database");
    ReplacementDatabase db;
    const auto config = j.find("configuration");
    if (config != j.end()) {
        requireObject(*config, "\"configuration\"");
        ReplacementConfiguration& c = db.configuration;
        readUnsigned<std::uint32_t>(*config, "configurationVersion", c.configurationVersion, 1);
        c.autoPath = readKeyword<ReplacementAutoPath>(*config, "autoPath", "qx64", AutoPathWords);
        c.defaultOperation = readKeyword<ReplacementOperation>(*config, "defaultOperation", "stream", OperationWords);
        // The default for a missing key depends on the version, so configurationVersion has to be
        // read first: version 2 without the key gives "none", version 3 gives "half".
        c.defaultShift = readKeyword<ReplacementShift>(*config, "defaultShift",
                                                       c.configurationVersion >= 3 ? "half" : "none", ShiftWords);
        readUnsigned<std::uint32_t>(*config, "hashVersion", c.hashVersion, 1);
    }
    for (const json& t : readList(j, "textures")) {
        requireObject(t, "a texture");
        ReplacementTexture texture;
        texture.path = t.value("path", std::string());
        const auto hashes = t.find("hashes");
        if (hashes != t.end()) {
            requireObject(*hashes, "\"hashes\"");
            // "qx64" wins over "qx64v1" when both are present. The fallback is evaluated first in
            // any case, so a "qx64v1" that is not a string throws even if it would not be used.
            texture.hashes.qx64 = hashes->value("qx64", hashes->value("qx64v1", std::string()));
            texture.hashes.rice = hashes->value("rice", std::string());
        }
        texture.operation = readKeyword<ReplacementOperation>(t, "operation", "auto", OperationWords);
        texture.shift = readKeyword<ReplacementShift>(t, "shift", "auto", ShiftWords);
        db.textures.push_back(std::move(texture));
    }
    for (const json& f : readList(j, "operationFilters")) {
        requireObject(f, "an operation filter");
        // Filters are matched against paths with forward slashes, so the pattern is brought to the
        // same form. A missing wildcard becomes an empty pattern, which matches only an empty
        // path.
        db.operationFilters.push_back({forwardSlashes(f.value("wildcard", std::string())),
                                       readKeyword<ReplacementOperation>(f, "operation", "stream", OperationWords)});
    }
    for (const json& f : readList(j, "shiftFilters")) {
        requireObject(f, "a shift filter");
        db.shiftFilters.push_back({forwardSlashes(f.value("wildcard", std::string())),
                                   readKeyword<ReplacementShift>(f, "shift", "half", ShiftWords)});
    }
    for (const json& name : readList(j, "extraFiles")) db.extraFiles.push_back(name.get<std::string>());
    db.buildHashIndex();
    // Must follow the reading of defaultShift, which looks at the version found in the file. By
    // now that default is an explicit value, so an old file that relied on "none" is saved as
    // version 3 with "none" written out.
    db.configuration.configurationVersion = 3;
    return db;
}

json ReplacementDatabase::toJSON() const {
    json j = json::object();
    j["configuration"] = {
        {"autoPath", writeKeyword(configuration.autoPath, AutoPathWords)},
        {"configurationVersion", 3},
        {"defaultOperation", writeKeyword(configuration.defaultOperation, OperationWords)},
        {"defaultShift", writeKeyword(configuration.defaultShift, ShiftWords)},
        {"hashVersion", configuration.hashVersion},
    };
    json list = json::array();
    for (const ReplacementTexture& t : textures) {
        json entry = {{"path", t.path}, {"hashes", {{"qx64", t.hashes.qx64}, {"rice", t.hashes.rice}}}};
        // Auto is left out because fromJSON reads a missing key of a texture as "auto". The
        // filters below always write theirs, since a missing key there means "stream" or "half".
        if (t.operation != ReplacementOperation::Auto) entry["operation"] = writeKeyword(t.operation, OperationWords);
        if (t.shift != ReplacementShift::Auto) entry["shift"] = writeKeyword(t.shift, ShiftWords);
        list.push_back(std::move(entry));
    }
    j["textures"] = std::move(list);
    // The list was moved from, so it is given a fresh array before it is used again.
    list = json::array();
    for (const ReplacementOperationFilter& f : operationFilters) {
        list.push_back({{"wildcard", f.wildcard}, {"operation", writeKeyword(f.operation, OperationWords)}});
    }
    j["operationFilters"] = std::move(list);
    list = json::array();
    for (const ReplacementShiftFilter& f : shiftFilters) {
        list.push_back({{"wildcard", f.wildcard}, {"shift", writeKeyword(f.shift, ShiftWords)}});
    }
    j["shiftFilters"] = std::move(list);
    j["extraFiles"] = extraFiles;
    return j;
}

// Entries are the same when their hash text parses to the same number, so "ABC" and "0abc" share
// one. Returns the position in `textures`.
std::uint32_t ReplacementDatabase::addReplacement(const ReplacementTexture& texture) {
    const std::uint64_t hash = stringToHash(texture.hashes.qx64);
    const auto it = hashIndex.find(hash);
    if (it != hashIndex.end()) {
        // Overwriting in place keeps the positions of all other entries, and so the index, valid.
        textures[it->second] = texture;
        return it->second;
    }
    const auto position = static_cast<std::uint32_t>(textures.size());
    textures.push_back(texture);
    hashIndex[hash] = position;
    return position;
}

// Returns a copy, which later changes to `textures` cannot affect; an unknown hash gives a
// default-constructed texture.
ReplacementTexture ReplacementDatabase::getReplacement(std::uint64_t hash) const {
    const auto it = hashIndex.find(hash);
    return it == hashIndex.end() ? ReplacementTexture{} : textures[it->second];
}

// The index holds positions, so it has to be rebuilt after `textures` is reordered or shortened
// directly. Of several entries with one hash, the last is indexed.
void ReplacementDatabase::buildHashIndex() {
    hashIndex.clear();
    for (std::size_t i = 0; i < textures.size(); ++i) {
        // Empty text would parse as 0 and claim that hash, so such entries stay out of the index.
        if (!textures[i].hashes.qx64.empty()) hashIndex[stringToHash(textures[i].hashes.qx64)] = static_cast<std::uint32_t>(i);
    }
}

ReplacementOperation ReplacementDatabase::resolveOperation(std::string_view relativePath,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) return operation;
    ReplacementOperation result = configuration.defaultOperation;
    for (const ReplacementOperationFilter& f : operationFilters) {
        if (matchWildcard(f.wildcard, relativePath)) result = f.operation;
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(std::string_view relativePath, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) return shift;
    ReplacementShift result = configuration.defaultShift;
    for (const ReplacementShiftFilter& f : shiftFilters) {
        if (matchWildcard(f.wildcard, relativePath)) result = f.shift;
    }
    return result;
}

// Starts from databaseOperation, not from the earlier result, so it can be repeated whenever
// filters or defaults change.
void ReplacementDatabase::resolveOperations(ReplacementResolvedPaths& paths) const {
    for (auto& [hash, path] : paths) path.operation = resolveOperation(path.relativePath, path.databaseOperation);
}

void ReplacementDatabase::resolveShifts(ReplacementResolvedPaths& paths) const {
    for (auto& [hash, path] : paths) path.shift = resolveShift(path.relativePath, path.databaseShift);
}

// The first path recorded for a hash stays. When several packs are resolved into the same map, the
// order of the calls is therefore their priority.
void ReplacementDatabase::addResolvedPath(ReplacementResolvedPaths& paths, std::uint32_t packIndex,
                                          ReplacementPathSet& preload, std::uint64_t hash,
                                          const std::string& relativePath, ReplacementOperation databaseOperation,
                                          ReplacementShift databaseShift) const {
    // Only plain paths inside the pack: nothing absolute, no "." or ".." elements.
    if (normalizePackPath(relativePath) != relativePath) return;
    // Comes before the preload insertion, so a file that loses to an earlier one is not put in the
    // preload set on its account.
    if (paths.count(hash) != 0) return;
    ReplacementResolvedPath resolved;
    resolved.packIndex = packIndex;
    resolved.hash = hash;
    resolved.relativePath = relativePath;
    resolved.databaseOperation = databaseOperation;
    resolved.databaseShift = databaseShift;
    resolved.operation = resolveOperation(relativePath, databaseOperation);
    resolved.shift = resolveShift(relativePath, databaseShift);
    if (resolved.operation == ReplacementOperation::Preload) preload.insert(relativePath);
    paths.emplace(hash, std::move(resolved));
}

void ReplacementDatabase::resolvePaths(FileSystem& fileSystem, std::uint32_t packIndex,
                                       ReplacementResolvedPaths& paths, ReplacementPathSet& preload) const {
    // Maps the hash text taken from a file name to that file's path, for textures that state no
    // path of their own.
    std::unordered_map<std::string, std::string> autoPaths;
    const bool rice = configuration.autoPath == ReplacementAutoPath::Rice;
    if (configuration.autoPath == ReplacementAutoPath::QX64 || rice) {
        const FileSystemIterator end = fileSystem.end();
        for (FileSystemIterator it = fileSystem.begin(); !(it == end); ++it) {
            const std::string path = forwardSlashes(*it);
            const std::size_t slash = path.find_last_of('/');
            const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
            const std::size_t dot = name.find_last_of('.');
            // Skips names without an extension and names that are nothing but one, such as ".png".
            if (dot == std::string_view::npos || dot == 0) continue;
            const std::string extension = lowered(name.substr(dot));
            if (extension != ".dds" && extension != ".png") continue;
            std::string key;
            if (rice) {
                const std::size_t hashMark = name.find('#');
                const std::size_t underscore = name.find_last_of('_');
                // The key lies between the first '#' and the last '_': "GAME#12AB34CD#0#2_all.png"
                // gives "12ab34cd#0#2". The underscore must come after the mark, or the length
                // computed below would wrap around.
                if (hashMark == std::string_view::npos || underscore == std::string_view::npos || underscore < hashMark)
                    continue;
                key = lowered(name.substr(hashMark + 1, underscore - hashMark - 1));
            } else {
                // Cuts at the first dot, while the extension was taken from the last, so
                // "0123abcd.mip.dds" gives "0123abcd".
                key = lowered(name.substr(0, name.find('.')));
            }
            // When two files yield the same key, the one the iterator reaches later replaces the
            // other, whichever extension it has.
            autoPaths[key] = path;
        }
    }
    for (const ReplacementTexture& texture : textures) {
        const std::uint64_t hash = stringToHash(texture.hashes.qx64);
        if (!texture.path.empty()) {
            // The stated extension is only a hint: "a/b.png" becomes "a/b", and "a/b.dds" is tried
            // before "a/b.png". If neither exists the texture stays unresolved, without falling
            // back to the file name map.
            const std::string base = removeKnownExtension(forwardSlashes(texture.path));
            for (const char* extension : {".dds", ".png"}) {
                const std::string canonical = fileSystem.makeCanonical(base + extension);
                if (!canonical.empty() && fileSystem.exists(canonical)) {
                    addResolvedPath(paths, packIndex, preload, hash, forwardSlashes(canonical), texture.operation,
                                    texture.shift);
                    break;
                }
            }
        } else {
            const std::string& key = rice ? texture.hashes.rice : texture.hashes.qx64;
            const auto it = autoPaths.find(key);
            if (it != autoPaths.end()) {
                addResolvedPath(paths, packIndex, preload, hash, it->second, texture.operation, texture.shift);
            }
        }
    }
}

// Follows strtoull: an optional "0x" is accepted, parsing stops at the first character that is no
// hex digit, text without digits gives 0, and a number too large gives the maximum value.
std::uint64_t ReplacementDatabase::stringToHash(const std::string& text) {
    return std::strtoull(text.c_str(), nullptr, 16);
}

std::string ReplacementDatabase::hashToString(std::uint64_t hash) {
    // Sixteen digits and the terminator. The hash is zero-padded and in lower case, so 0xABC
    // becomes "0000000000000abc".
    char text[17];
    std::snprintf(text, sizeof(text), "%016" PRIx64, hash);
    return text;
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    // Both extensions are four characters long, which the fixed cut relies on. Other endings stay,
    // so "wood.v2" is returned whole.
    if (endsWithIgnoringCase(path, ".dds") || endsWithIgnoringCase(path, ".png")) return path.substr(0, path.size() - 4);
    return path;
}

}  // namespace QX64
