// A texture pack's "qx64.json": read into the database, resolved against a small fixed pack,
// written back and read again.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "qx64/textures/file_system.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "tarvo/json_reader.hpp"

namespace {

// Takes a replacement database through reading, path resolution and a JSON round trip, with
// FixedPack serving as the pack it is resolved against. The pack lists its names through iterators
// and answers existence queries from the same map, but it yields no file contents. Input that does
// not parse ends the run early, and a JSON exception in a later step is swallowed, skipping the
// steps after it.
class FixedPack : public QX64::FileSystem {
public:
    class Iterator : public QX64::FileSystemIteratorImplementation {
    public:
        explicit Iterator(std::map<std::string, int>::const_iterator it) : it(it) {}
        // Refers to the map's own key, so it outlives increment() but must not be asked for at
        // end().
        const std::string& value() override { return it->first; }
        void increment() override { ++it; }
        bool equals(const QX64::FileSystemIteratorImplementation& o) const override {
            // The cast is unchecked: it relies on begin() and end() creating no other kind of
            // iterator.
            return static_cast<const Iterator&>(o).it == it;
        }
        std::map<std::string, int>::const_iterator it;
    };
    QX64::FileSystemIterator begin() override { return QX64::FileSystemIterator(std::make_shared<Iterator>(files.begin())); }
    QX64::FileSystemIterator end() override { return QX64::FileSystemIterator(std::make_shared<Iterator>(files.end())); }
    bool load(const std::string&, std::uint8_t*, std::uint64_t) override { return false; }
    // The size is the match count: 1 for "a.png", 0 for an unlisted name.
    std::uint64_t getSize(const std::string& path) override { return files.count(path); }
    bool exists(const std::string& path) override { return files.count(path) != 0; }
    std::string makeCanonical(const std::string& path) override { return QX64::normalizePackPath(path); }
    bool read(const std::string&, std::uint64_t, std::vector<std::uint8_t>& out, std::string& error) override {
        out.clear();
        error = "no data";
        return false;
    }

    // Iteration follows key order, so the name starting with a capital G comes before "a.png".
    std::map<std::string, int> files = {{"a.png", 0},
                                        {"b/0123456789abcdef.dds", 0},
                                        {"GAME#1234ABCD#0#2_all.png", 0},
                                        {"c.txt", 0}};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Read as a pack's database is: under the nesting limit of outside JSON.
    nlohmann::json j;
    std::string error;
    if (!tarvo::parse_json_text(std::string_view(reinterpret_cast<const char*>(data), size), j, error, "qx64.json"))
        return 0;
    try {
        const QX64::ReplacementDatabase db = QX64::ReplacementDatabase::fromJSON(j);
        FixedPack pack;
        QX64::ReplacementResolvedPaths paths;
        QX64::ReplacementPathSet preload;
        db.resolvePaths(pack, 0, paths, preload);
        // The second read takes this value, not the dumped text, and is reached only if the dump
        // does not throw.
        const nlohmann::json written = db.toJSON();
        // Texts read from the file may not be UTF-8; dumping them is the library's type error.
        (void)written.dump(4);
        (void)QX64::ReplacementDatabase::fromJSON(written);
    } catch (const nlohmann::json::exception&) {
    }
    return 0;
}
