// Downloads made to be slow or large: zips of a hundred thousand entries, manifests of a
// hundred thousand Enum choices, texture packs nested far too deep or claiming gigabytes. Each
// has a reference in the same run: the work no staging or load can avoid (reading the zip's
// directory, parsing the JSON text, loading a sound pack).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mod_zip_writer.hpp"
#include "qx64/textures/replacement_database.hpp"
#include "qx64/textures/texture_cache.hpp"
#include "tarvo/folders.hpp"
#include "tarvo/json_reader.hpp"
#include "tarvo/mod_context.hpp"
#include "tarvo/mod_install.hpp"
#include "tarvo/mod_manifest.hpp"
#include "tarvo/version.hpp"
#include "tarvo/zip_reader.hpp"

namespace {

namespace fs = std::filesystem;
using tarvo::testing::build_zip;
using tarvo::testing::to_bytes;
using tarvo::testing::ZipFile;

// A scratch folder that is the program data folder while it lives, with the game "pond".
struct Scratch {
    Scratch() {
        std::string pattern = (fs::temp_directory_path() / "tarvo-bench-XXXXXX").string();
        root = ::mkdtemp(pattern.data());
        old = tarvo::get_config_path();
        tarvo::set_config_path(root);
        tarvo::set_project_version({0, 1, 17, ""});
        tarvo::mods::initialize_mods();
        tarvo::mods::register_mod_game("pond");
        fs::create_directories(mods());
    }
    ~Scratch() {
        tarvo::mods::close_mods();
        tarvo::set_config_path(old);
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path mods() const { return root / "mods"; }
    fs::path write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path path = root / name;
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return path;
    }
    fs::path root, old;
};

// The lines the program prints while it stages, scans or loads go nowhere while it lives.
struct Quiet {
    Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        out = ::dup(1);
        err = ::dup(2);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::close(null);
    }
    ~Quiet() {
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::close(out);
        ::close(err);
    }
    int out, err;
};

ZipFile entry(const std::string& name, std::vector<std::uint8_t> data, std::uint16_t method = 8) {
    return ZipFile{name, std::move(data), method, {}};
}

std::string manifest(const std::string& extra = {}) {
    return R"({"game_id":"pond","id":"many","display_name":"Many","version":"1.0.0","authors":[],)"
           R"("minimum_tarvo_version":"0.1.0")" +
           extra + "}";
}

std::string enum_manifest(std::size_t choices) {
    std::string list;
    for (std::size_t i = 0; i < choices; ++i) list += (i ? ",\"c" : "\"c") + std::to_string(i) + "\"";
    return manifest(R"(,"config_schema":{"options":[{"id":"o","name":"O","type":"Enum","options":[)" + list + "]}]}");
}

// Entries of one kind, all under distinct names: empty ones, or each the smallest zip there is.
std::vector<std::uint8_t> zip_of(std::size_t n, const char* suffix, const std::vector<std::uint8_t>& data) {
    std::vector<ZipFile> files;
    files.reserve(n + 1);
    files.push_back(entry("A.ntm", build_zip({entry("mod.json", to_bytes(manifest()))}).bytes));
    for (std::size_t i = 0; i < n; ++i) files.push_back(entry("e" + std::to_string(i) + suffix, data, 0));
    return build_zip(files, true).bytes;
}

void stage(benchmark::State& state, const std::vector<std::uint8_t>& zip) {
    Scratch scratch;
    const fs::path path = scratch.write("d.zip", zip);
    Quiet quiet;
    for (auto _ : state) {
        tarvo::mods::InstallBatch batch;
        tarvo::mods::start_mod_installation({path}, batch, scratch.mods());
        std::vector<std::string> errors;
        tarvo::mods::cancel_mod_installation(batch, errors);
        benchmark::DoNotOptimize(batch.errors.size());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Reference: opening the zip and reading its directory, which staging cannot skip.
void BM_ReadZipDirectory(benchmark::State& state) {
    Scratch scratch;
    const fs::path path = scratch.write("d.zip", zip_of(static_cast<std::size_t>(state.range(0)), ".png", {}));
    for (auto _ : state) {
        std::string error;
        auto reader = tarvo::zip::ZipReader::open(path, error);
        benchmark::DoNotOptimize(reader->entry_count());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ReadZipDirectory)->Arg(100000)->Unit(benchmark::kMillisecond);

// A mod beside that many entries of other kinds.
void BM_StageZipOfPictures(benchmark::State& state) {
    stage(state, zip_of(static_cast<std::size_t>(state.range(0)), ".png", {}));
}
BENCHMARK(BM_StageZipOfPictures)->Arg(100000)->Unit(benchmark::kMillisecond);

// That many empty mod archives: each one refused.
void BM_StageZipOfEmptyArchives(benchmark::State& state) {
    stage(state, zip_of(static_cast<std::size_t>(state.range(0)), ".ntm", {}));
}
BENCHMARK(BM_StageZipOfEmptyArchives)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond);

// That many mod archives that are each a valid, empty zip: each is written and opened before
// it is found to hold no mod.
void BM_StageZipOfEmptyZips(benchmark::State& state) {
    stage(state, zip_of(static_cast<std::size_t>(state.range(0)), ".ntm", build_zip({}).bytes));
}
BENCHMARK(BM_StageZipOfEmptyZips)->Arg(10000)->Unit(benchmark::kMillisecond);

// Reference: the JSON text of a manifest with one Enum option of that many choices, parsed.
void BM_ParseManifestText(benchmark::State& state) {
    const std::string text = enum_manifest(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        nlohmann::json doc;
        std::string error;
        benchmark::DoNotOptimize(tarvo::parse_json_text(text, doc, error, "mod.json"));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseManifestText)->Arg(100000)->Arg(140000)->Unit(benchmark::kMillisecond);

// The same manifest checked and its options added to a configuration.
void BM_ParseManifestWithEnumChoices(benchmark::State& state) {
    const std::string text = enum_manifest(static_cast<std::size_t>(state.range(0)));
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    for (auto _ : state) {
        tarvo::mods::ParsedManifest parsed;
        std::string detail;
        tarvo::config::Config config = tarvo::config::make_mod_config();
        benchmark::DoNotOptimize(tarvo::mods::parse_mod_json(parsed, bytes, detail, &config));
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseManifestWithEnumChoices)->Arg(100000)->Arg(140000)->Unit(benchmark::kMillisecond);

// The start-up scan of a mods folder holding that mod.
void BM_ScanModWithEnumChoices(benchmark::State& state) {
    Scratch scratch;
    const auto archive = build_zip({entry("mod.json", to_bytes(enum_manifest(static_cast<std::size_t>(state.range(0)))))});
    std::ofstream(scratch.mods() / "Many.ntm", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.bytes.data()), static_cast<std::streamsize>(archive.bytes.size()));
    bool found = true;
    {
        Quiet quiet;
        for (auto _ : state) {
            tarvo::mods::scan_mods();
            found = found && tarvo::mods::get_mod_details("many").has_value();
        }
    }
    if (!found) state.SkipWithError("the mod was not opened");
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
// The most choices whose manifest stays under the 1 MiB a manifest may take.
BENCHMARK(BM_ScanModWithEnumChoices)->Arg(100000)->Unit(benchmark::kMillisecond);

// Texture packs loaded as enabling a pack loads them (no GPU workers).
std::string pack_database() {
    return R"({"textures":[{"path":"img","hashes":{"qx64":")" + QX64::ReplacementDatabase::hashToString(0x1234) +
           R"("}}]})";
}

void load_pack(benchmark::State& state, const tarvo::testing::ZipLayout& zip) {
    Scratch scratch;
    const fs::path path = scratch.write("pack.qxz", zip.bytes);
    QX64::ReplacementDirectory location;
    location.path = path;
    QX64::TextureCache cache(nullptr, nullptr, 1, nullptr);
    Quiet quiet;
    for (auto _ : state) benchmark::DoNotOptimize(cache.loadReplacementDirectories({location}));
}

// Reference: a pack of one database entry.
void BM_LoadSoundPack(benchmark::State& state) {
    load_pack(state, build_zip({entry("qx64.json", to_bytes(pack_database()))}));
}
BENCHMARK(BM_LoadSoundPack)->Unit(benchmark::kMillisecond);

// A database nested 100,000 arrays deep (refused at the nesting limit).
void BM_LoadDeepPack(benchmark::State& state) {
    load_pack(state, build_zip({entry("qx64.json", to_bytes(std::string(100000, '[') + std::string(100000, ']')))}));
}
BENCHMARK(BM_LoadDeepPack)->Unit(benchmark::kMillisecond);

// A database whose Zip64 record claims 1 TiB.
void BM_LoadPackClaimingATerabyte(benchmark::State& state) {
    const std::string name = "qx64.json";
    auto zip = build_zip({entry(name, to_bytes(pack_database()))}, true);
    for (int i = 0; i < 8; ++i) {
        const auto byte = static_cast<std::uint8_t>((1ull << 40) >> (8 * i));
        zip.bytes.at(zip.local_offsets[0] + 30 + name.size() + 4 + i) = byte;
        zip.bytes.at(zip.central_offsets[0] + 46 + name.size() + 4 + i) = byte;
    }
    load_pack(state, zip);
}
BENCHMARK(BM_LoadPackClaimingATerabyte)->Unit(benchmark::kMillisecond);

// A pack of that many images, each named by the database (stored, empty files: the load reads
// the directory and resolves the entries; no image is preloaded).
void BM_LoadPackOfManyImages(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    std::string db = R"({"textures":[)";
    std::vector<ZipFile> files;
    files.reserve(n + 1);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string path = "t/" + std::to_string(i);
        db += (i ? "," : "") + std::string(R"({"path":")") + path + R"(","hashes":{"qx64":")" +
              QX64::ReplacementDatabase::hashToString(i + 1) + R"("}})";
        files.push_back(entry(path + ".png", {}, 0));
    }
    db += "]}";
    files.push_back(entry("qx64.json", to_bytes(db)));
    load_pack(state, build_zip(files, true));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_LoadPackOfManyImages)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
