#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

#include "qx64/gbi.hpp"

namespace QX64 {
namespace {

#define D(name, family) GBIDescription{name, GBIUCode::family, GBIFlags::fromName(name)}

// Every known build, family by family.
constexpr GBIDescription Descriptions[] = {
    D("2.0D, 04-01-96 (F3D.NoN SDK Unknown)", Unsupported),
    D("F3DTEX/A 1.23", Unsupported),
    D("F3DFLX2.fifo 2.03F.ReJ", Unsupported),
    D("F3DAM2.fifo 2.05", Unsupported),
    D("F3DEX2.fifo 2.08 (Cruis'n Exotica)", Unsupported),
    D("F3DEX2.NoN.fifo 2.05 (Acclaim)", Unsupported),
    D("2.0H, 02-12-97 (S2D)", Unsupported),
    D("2.0H, 02-12-97 (S2D Variant)", Unsupported),
    D("2.0H, 02-12-97 (S2D.fifo)", Unsupported),
    D("2.0H, 02-12-97 (S2D.fifo Variant)", Unsupported),
    D("2.0D, 04-01-96 (L3D Blast Corps)", Unsupported),
    D("L3DEX 1.00", Unsupported),
    D("L3DEX 1.21", Unsupported),
    D("L3DEX 1.23 (Variant)", Unsupported),
    D("L3DEX 1.23", Unsupported),
    D("L3DEX2.fifo 2.05 (Acclaim)", Unsupported),
    D("ZSortp 0.33", Unsupported),
    D("2.0D, 04-01-96 (F3D SDK 2.0E)", F3D),
    D("2.0D, 04-01-96 (F3D SDK 2.0F)", F3D),
    D("2.0G, 09-30-96 (F3D SDK Unknown)", F3D),
    D("2.0H, 02-12-97 (F3D SDK Unknown)", F3D),
    D("2.0D, 04-01-96 (F3D.fifo SDK 2.0E)", F3D),
    D("2.0D, 04-01-96 (F3D.NoN SDK 2.0E)", F3D),
    D("2.0G, 09-30-96 (F3D.NoN SDK Unknown)", F3D),
    D("2.0D, 04-01-96 (F3D.NoN.fifo SDK 2.0E)", F3D),
    D("2.0D, 04-01-96 (F3D Blast Corps)", F3D),
    D("2.0D, 04-01-96 (F3D.fifo SM64)", F3D),
    D("2.0H, 02-12-97 (F3D.fifo SM64 SH/iQue)", F3D),
    D("2.0D, 04-01-96 (F3D.fifo SDK 2.0F)", F3D),
    D("2.0G, 09-30-96 (F3D Freaky Boy Proto)", F3D),
    D("2.0D, 04-01-96 (F3D WG 3D Hockey)", F3D),
    D("SW Version: 2.0G, 09-30-96 (GE007)", F3DGE007),
    D("SW Version: Unknown (PD)", F3DPD),
    D("SW Version: 2.0D, 04-01-96 (Wave Race)", F3DWaveRace),
    D("F3DEX 0.95", F3DEX),
    D("F3DLX 0.95", F3DEX),
    D("F3DEX 0.96", F3DEX),
    D("F3DEX 1.00", F3DEX),
    D("F3DLP 0.96.Rej", F3DEX),
    D("F3DEX 1.21", F3DEX),
    D("F3DEX 1.23 (Variant)", F3DEX),
    D("F3DEX 1.21 (Variant)", F3DEX),
    D("F3DLX 1.21", F3DEX),
    D("F3DLX 1.23 (Variant)", F3DEX),
    D("F3DLX 1.21.Rej", F3DEX),
    D("F3DLP 1.21.Rej", F3DEX),
    D("F3DLX 1.22", F3DEX),
    D("F3DEX 1.23", F3DEX),
    D("F3DLX 1.23", F3DEX),
    D("F3DLX 1.23.Rej", F3DEX),
    D("F3DLX 1.23.Rej (Variant)", F3DEX),
    D("F3DLP 1.23.Rej", F3DEX),
    D("F3DEX.NoN 0.96", F3DEX),
    D("F3DEX.NoN 1.00", F3DEX),
    D("F3DLX.NoN 1.00", F3DEX),
    D("F3DEX.NoN 1.21", F3DEX),
    D("F3DEX.NoN 1.22", F3DEX),
    D("F3DEX.NoN 1.23 (Variant)", F3DEX),
    D("F3DEX.NoN 1.21 (Variant)", F3DEX),
    D("F3DLX.NoN 1.21", F3DEX),
    D("F3DLX.NoN 1.23 (Variant)", F3DEX),
    D("F3DEX.NoN 1.22 (Variant)", F3DEX),
    D("F3DEX.NoN 1.23", F3DEX),
    D("F3DLX.NoN 1.23", F3DEX),
    D("F3DEX2.fifo 2.03", F3DEX2),
    D("F3DLX2.fifo 2.03.Rej", F3DEX2),
    D("F3DEX2.fifo 2.04", F3DEX2),
    D("F3DEX2.fifo 2.04H", F3DEX2),
    D("F3DEX2.fifo 2.05", F3DEX2),
    D("F3DEX2.fifo 2.05.Rej", F3DEX2),
    D("F3DEX2.fifo 2.06.Rej", F3DEX2),
    D("F3DLX2.fifo 2.05.Rej", F3DEX2),
    D("F3DLX2.fifo 2.06.Rej", F3DEX2),
    D("F3DEX2.fifo 2.06", F3DEX2),
    D("F3DEX2.fifo 2.07", F3DEX2),
    D("F3DEX2.fifo 2.08", F3DEX2),
    D("F3DEX2.fifo 2.08.Rej", F3DEX2),
    D("F3DLX2.fifo 2.08.Rej", F3DEX2),
    D("F3DEX2.fifo 2.08 (POSLIGHT)", F3DEX2),
    D("F3DEX2.xbus 2.05", F3DEX2),
    D("F3DEX2.xbus 2.07", F3DEX2),
    D("F3DLX2.xbus 2.07.Rej", F3DEX2),
    D("F3DEX2.xbus 2.08", F3DEX2),
    D("F3DLX2.xbus 2.08.Rej", F3DEX2),
    D("F3DEX2.NoN.fifo 2.03", F3DEX2),
    D("F3DEX2.NoN.fifo 2.04", F3DEX2),
    D("F3DEX2.NoN.fifo 2.05", F3DEX2),
    D("F3DEX2.NoN.fifo 2.06", F3DEX2),
    D("F3DEX2.NoN.fifo 2.07", F3DEX2),
    D("F3DEX2.NoN.fifo 2.08", F3DEX2),
    D("F3DEX2.NoN.fifo 2.08H", F3DEX2),
    D("F3DEX2.NoN.xbus 2.06", F3DEX2),
    D("F3DEX2.NoN.xbus 2.08", F3DEX2),
    D("F3DZEX2.NoN.fifo 2.06H", F3DZEX2),
    D("F3DZEX2.NoN.fifo 2.08I", F3DZEX2),
    D("F3DZEX2.NoN.fifo 2.08J", F3DZEX2),
    D("S2DEX 1.03", S2DEX),
    D("S2DEX 1.05", S2DEX),
    D("S2DEX 1.06", S2DEX),
    D("S2DEX 1.07", S2DEX),
    D("S2DEX2.fifo 2.04", S2DEX2),
    D("S2DEX2.fifo 2.05", S2DEX2),
    D("S2DEX2.fifo 2.06", S2DEX2),
    D("S2DEX2.fifo 2.07", S2DEX2),
    D("S2DEX2.fifo 2.05 [Safe]", S2DEX2),
    D("S2DEX2.fifo 2.08", S2DEX2),
    D("S2DEX2.xbus 2.06", S2DEX2),
    D("S2DEX2.xbus 2.08", S2DEX2),
    D("L3DEX2.fifo 2.05", L3DEX2),
    D("L3DEX2.fifo 2.06", L3DEX2),
    D("L3DEX2.fifo 2.08", L3DEX2),
};

#undef D

static_assert(std::size(Descriptions) == 111);

const GBIDescription* byName(std::string_view name) {
    for (const GBIDescription& d : Descriptions) {
        if (name == d.name) return &d;
    }
    // The rows below name only builds of the list above; a typo is a build error of this file.
    std::fprintf(stderr, "QX64: the microcode database names an unknown build \"%.*s\".\n", static_cast<int>(name.size()),
                 name.data());
    std::abort();
}

GBISegmentHash row(std::uint32_t size, std::uint64_t hash, std::initializer_list<std::string_view> names) {
    GBISegmentHash r;
    r.size = size;
    r.hash = hash;
    for (std::string_view n : names) r.gbis.push_back(byName(n));
    return r;
}

GBIDatabase makeBuiltIn() {
    GBIDatabase db;
    // Only rows whose digests are known are listed; a build without both rows is reported as
    // unknown, with its name and sizes, by the detection's diagnostic.
    db.textHashes = {
        row(0x1408, 0x9C0926F5E466BE70ull, {"2.0D, 04-01-96 (F3D SDK 2.0E)"}),
        row(0x1390, 0xCF55FAE288BFE48Dull, {"F3DEX2.fifo 2.08"}),
        row(0x18C0, 0x7F6DEA6A33FF67BDull, {"S2DEX2.fifo 2.05", "S2DEX2.fifo 2.06", "S2DEX2.fifo 2.07"}),
        row(0x1190, 0xA2F9906594260FD4ull, {"L3DEX2.fifo 2.05", "L3DEX2.fifo 2.06"}),
    };
    db.dataHashes = {
        row(0x800, 0xEEB10D73400213B3ull, {"2.0D, 04-01-96 (F3D SDK 2.0E)"}),
        row(0x420, 0x3D4CAB9C82AD3772ull, {"F3DEX2.fifo 2.08"}),
        row(0x3F0, 0x58F659DEBA493C69ull, {"L3DEX2.fifo 2.05"}),
    };
    db.extraDataHashes = {
        row(0x3F0, 0x56A837AB6D5BB446ull, {"L3DEX2.fifo 2.06"}),
    };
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
