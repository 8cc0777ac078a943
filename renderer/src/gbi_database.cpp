#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "qx64/gbi.hpp"

namespace QX64 {
namespace {

// A signature row as the tables give it: candidates by description number.
struct GBIRowSource {
    std::uint32_t size;
    std::uint64_t hash;
    std::initializer_list<std::size_t> descriptions;
};

// Generated from the project's microcode tables (renderer/tools/gbi_database.tables).
#include "gbi_database_table.inc"

// Every known build, in the tables' order (signatures refer to these positions).
constexpr GBIDescription Descriptions[] = {GBI_DESCRIPTIONS};
static_assert(std::size(Descriptions) == GBI_DESCRIPTION_COUNT);
static_assert(std::size(Descriptions) == 111);

const GBIRowSource TextRows[] = {GBI_TEXT_ROWS};
const GBIRowSource DataRows[] = {GBI_DATA_ROWS};
static_assert(std::size(TextRows) == GBI_TEXT_ROW_COUNT && GBI_TEXT_ROW_COUNT == 94);
static_assert(std::size(DataRows) == GBI_DATA_ROW_COUNT && GBI_DATA_ROW_COUNT == 106);

GBISegmentHash row(const GBIRowSource& source) {
    GBISegmentHash r;
    r.size = source.size;
    r.hash = source.hash;
    // The generator checked every number against the description list.
    for (std::size_t n : source.descriptions) r.gbis.push_back(&Descriptions[n]);
    return r;
}

GBIDatabase makeBuiltIn() {
    GBIDatabase db;
    for (const GBIRowSource& r : TextRows) db.textHashes.push_back(row(r));
    // The last data row is checked on its own, after the others: its prefix is the same size
    // as another build's row.
    for (std::size_t i = 0; i + 1 < std::size(DataRows); ++i) db.dataHashes.push_back(row(DataRows[i]));
    db.extraDataHashes.push_back(row(DataRows[std::size(DataRows) - 1]));
    return db;
}

}  // namespace

void GBIDatabase::sortOnce() {
    if (sorted) return;
    const auto bySize = [](const GBISegmentHash& a, const GBISegmentHash& b) { return a.size < b.size; };
    std::stable_sort(textHashes.begin(), textHashes.end(), bySize);
    std::stable_sort(dataHashes.begin(), dataHashes.end(), bySize);
    std::stable_sort(extraDataHashes.begin(), extraDataHashes.end(), bySize);
    sorted = true;
}

GBIDatabase& GBIDatabase::builtIn() {
    static GBIDatabase database = makeBuiltIn();
    return database;
}

const std::vector<const GBIDescription*>& GBIDatabase::descriptions() {
    static const std::vector<const GBIDescription*> all = [] {
        std::vector<const GBIDescription*> v;
        for (const GBIDescription& d : Descriptions) v.push_back(&d);
        return v;
    }();
    return all;
}

const GBIDescription* GBIDatabase::findDescription(std::string_view name) {
    for (const GBIDescription& d : Descriptions) {
        if (name == d.name) return &d;
    }
    return nullptr;
}

}  // namespace QX64
