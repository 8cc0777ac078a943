#pragma once
// The texture cache: every texture the draw calls sample, named by the hash of what the game
// loaded into TMEM and kept on the GPU. The gfx thread queues TMEM images; the upload thread
// decodes them in batches (one copy submission, one direct submission, one fence wait per batch)
// and enters them in the slot table. Replacement images of the Stall and Preload operations that
// are not loaded yet are loaded by the upload thread within the batch that needs them; Stream
// images are read by the stream threads, which hand the textures back to the upload thread (and
// preload a pack's Preload images while it loads). Slots unused for a while are evicted at the end of a frame
// and their textures freed once no workload holds the lock counter.
//
// Built without workers the cache keeps its records and runs its threads but makes no GPU
// objects; that serves headless runs and the thread tests.

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "qx64/interpreter/rdp.hpp"
#include "qx64/textures/replacement_map.hpp"
#include "qx64/textures/texture_manager.hpp"
#include "varne/render_interface.hpp"

namespace QX64 {

class RenderWorker;
class ShaderLibrary;
class TextureDecodeDescriptorSet;

struct DDSInfo;

struct Texture {
    // Makes the texture from a DDS file's mip chain: creates it, fills an upload buffer (from
    // `pool` under `poolMutex` when given) and records the copies. False when the file cannot
    // become a texture (see computeDDSLayout) or the upload buffer cannot be made or mapped;
    // `reason` then says which. (A PNG file's rows are decoded straight into the upload buffer
    // by loadTextureFromBytes.)
    bool setDDS(varne::RenderDevice* device, varne::RenderCommandList* commandList, const DDSInfo& info,
                std::span<const std::uint8_t> file, std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                varne::RenderPool* pool = nullptr, std::mutex* poolMutex = nullptr, std::string* reason = nullptr);

    std::uint64_t creationFrame = 0;
    std::unique_ptr<varne::RenderTexture> texture;  // decoded texels (RGBA8 for TMEM textures)
    std::unique_ptr<varne::RenderTexture> tmem;     // the raw TMEM bytes, one texel per byte
    std::uint32_t format = 0;                       // varne format code of `texture`
    std::uint32_t width = 0, height = 0;
    std::uint32_t tlut = 0;
    RDP::Tile loadTile;
    std::uint32_t mipmaps = 1;
    std::uint64_t memorySize = 0;
    std::vector<std::uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

struct TextureUpload {
    std::uint64_t hash = 0;
    std::uint64_t creationFrame = 0;
    std::uint32_t width = 0, height = 0, tlut = 0;
    RDP::Tile loadTile;
    std::vector<std::uint8_t> bytesTMEM;
    bool decodeTMEM = false;
};

struct StreamRequest {
    std::uint32_t packIndex = 0;
    std::string relativePath;
    bool preload = false;
};

// A replacement image a stream thread loaded, waiting for the upload thread.
struct LoadedReplacement {
    std::unique_ptr<Texture> texture;
    std::uint32_t packIndex = 0;
    std::string relativePath;
    bool preload = false;
};

// The files of the loaded texture packs as the stream threads read them.
class TextureStreamSource {
public:
    virtual ~TextureStreamSource() = default;
    // 0 when the file is absent.
    virtual std::uint64_t fileSize(std::uint32_t packIndex, const std::string& relativePath) = 0;
    virtual bool loadFile(std::uint32_t packIndex, const std::string& relativePath,
                          std::vector<std::uint8_t>& bytes) = 0;
};

// Builds a texture from an image file held in memory, recording its upload on `commandList`
// (both null without workers); null for bytes that are no image it knows.
using TextureImageLoader = std::function<std::unique_ptr<Texture>(
    varne::RenderDevice* device, varne::RenderCommandList* commandList, const std::vector<std::uint8_t>& bytes,
    std::unique_ptr<varne::RenderBuffer>& uploadBuffer)>;

// What a lookup reports about a slot.
struct TextureLookup {
    std::uint32_t slot = 0;
    float scale[2] = {1.0f, 1.0f};
    float dimensions[3] = {0.0f, 0.0f, 0.0f};
    bool replaced = false;
    bool hasMipmaps = false;
    bool halfShift = false;
};

// 64-bit FNV-1a over the hash's eight little-endian bytes.
struct TextureHashHasher {
    std::size_t operator()(std::uint64_t hash) const;
};

// The slot table. Every operation expects the cache's texture-map lock to be held.
class TextureMap {
public:
    struct AccessNode {
        std::uint32_t slot;
        std::uint64_t lastUse;
    };

    TextureMap();
    ~TextureMap();
    TextureMap(const TextureMap&) = delete;
    TextureMap& operator=(const TextureMap&) = delete;

    void add(std::uint64_t hash, std::uint64_t creationFrame, std::unique_ptr<Texture> texture);
    // `replacement` stays owned by the replacement state; nothing happens for an unknown hash.
    void replace(std::uint64_t hash, Texture* replacement, bool halfShift, bool pooled);
    bool use(std::uint64_t hash, std::uint64_t submissionFrame, TextureLookup& out);
    // Slots whose age-scaled idle time has passed go to the deferred deletions.
    bool evict(std::uint64_t now, std::vector<std::uint64_t>& evictedHashes);
    // Frees every deferred deletion.
    void freeDeferredDeletions();

    std::uint32_t slotCount() const { return static_cast<std::uint32_t>(textures.size()); }
    // Times a pooled replacement is shown by slots.
    std::uint32_t replacementUsage(const Texture* replacement) const;

    std::unordered_map<std::uint64_t, std::uint32_t, TextureHashHasher> hashMap;
    std::vector<std::unique_ptr<Texture>> textures;
    std::vector<float> textureDimensions;  // 3 per slot
    std::vector<Texture*> replacements;
    std::vector<float> replacementDimensions;  // 3 per slot
    std::vector<bool> halfShift;
    std::vector<bool> replacementPooled;
    std::vector<float> textureScales;  // 2 per slot
    std::vector<std::uint64_t> hashes;
    std::vector<std::uint32_t> versions;
    std::vector<std::uint64_t> creationFrames;
    std::vector<std::list<AccessNode>::iterator> listIterators;
    std::vector<std::uint32_t> freeSlots;
    std::list<AccessNode> accessList;
    std::vector<std::unique_ptr<Texture>> deferredDeletions;
    // The loaded packs and their replacement images.
    ReplacementMap replacementMap;
    bool replacementMapEnabled = true;
    std::uint64_t changeCount = 0;

private:
    void addUsage(const Texture* replacement);
    void removeUsage(const Texture* replacement);
    void dropReplacement(std::uint32_t slot);

    std::unordered_map<const Texture*, std::uint32_t> replacementUsage_;
};

class TextureCache : public TextureUploadQueue {
public:
    static constexpr std::size_t MaxUploadBytes = 4096;

    // The stream-thread count for a machine: hardware threads / 4, plus one below 4 threads.
    static std::uint32_t streamThreadCountFor(std::uint32_t hardwareThreads);

    TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, std::uint32_t threadCount,
                 const ShaderLibrary* shaderLibrary, TextureStreamSource* streamSource = nullptr,
                 TextureImageLoader imageLoader = {});
    ~TextureCache() override;
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    // The texture manager's two calls.
    void useTexture(std::uint64_t hash, std::uint64_t frame) override;
    void queueTextureUpload(std::uint64_t hash, std::uint64_t frame, const std::uint8_t* bytes, std::size_t byteCount,
                            std::uint16_t width, std::uint16_t height, std::uint32_t tlut, const RDP::Tile& tile,
                            bool decodeTMEM) override;

    // Returns once every upload queued so far is in the texture map.
    void waitForUploads();
    // Returns once the replacement matches queued so far (a pack load's among them) are shown
    // in the texture map, so that the next frame draws them; at once without an upload thread.
    void waitForReplacements();
    bool useTexture(std::uint64_t hash, std::uint64_t submissionFrame, TextureLookup& out);
    bool useTexture(std::uint64_t hash, std::uint64_t submissionFrame, std::uint32_t& slot);
    Texture* getTexture(std::uint32_t slot);
    // The TMEM image of the hash's texture (the palette a reinterpretation reads), used in the
    // frame; null when the hash is not cached. Valid while the caller holds the lock counter.
    varne::RenderTexture* useTMEMImage(std::uint64_t hash, std::uint64_t frame);
    // Calls `read` with the slot table while holding the texture-map lock (snapshots of the
    // slot lists for a workload).
    void readTextureMap(const std::function<void(const TextureMap&)>& read);
    void incrementLock();
    void decrementLock();
    bool evictTextures(std::uint64_t now, std::vector<std::uint64_t>& evictedHashes);
    void setReplacementMapEnabled(bool enabled);

    // Queues file reads for the stream threads, served newest first.
    void queueStreamRequests(const std::vector<StreamRequest>& requests);
    // Waits until every stream thread is idle on an empty queue; optionally drops queued requests.
    void waitForStreamThreads(bool clearQueue);
    // A replacement file the upload thread registered, or null.
    Texture* loadedReplacement(std::uint32_t packIndex, const std::string& relativePath);
    std::uint64_t streamLoadCount();
    std::uint64_t streamLoadTimeTotal();
    // Microseconds per stream load so far, 0 before the first.
    std::uint64_t getAverageStreamLoadTime();

    // ---- Texture packs ----
    // Opens the packs in order of increasing precedence, reads their databases and low-mip
    // caches, preloads their Preload images and matches the cached textures. False (after a
    // message on standard error) when a location cannot be opened.
    bool loadReplacementDirectories(const std::vector<ReplacementDirectory>& directories);
    bool loadReplacementDirectory(const ReplacementDirectory& directory);
    void clearReplacements();
    bool hasReplacement(std::uint64_t hash);
    std::vector<ReplacementDirectory> replacementDirectories();
    // Called while a pack loads: replacement images loaded so far and in all (the preloads and
    // the low-mip placeholders). Runs on the loading thread.
    using ReplacementProgress = std::function<void(std::uint32_t loaded, std::uint32_t total)>;
    void setReplacementProgress(ReplacementProgress progress);

    // Editing the database of a single loaded folder; nothing (false) otherwise.
    bool addReplacement(std::uint64_t hash, const std::string& relativePath, ReplacementShift shift);
    void setReplacementDefaultOperation(ReplacementOperation operation);
    void setReplacementDefaultShift(ReplacementShift shift);
    void setReplacementOperation(std::uint64_t hash, ReplacementOperation operation);
    void setReplacementShift(std::uint64_t hash, ReplacementShift shift);
    void removeUnusedEntriesFromDatabase();
    // Writes "qx64.json" through "qx64.json.new", keeping the previous file as "qx64.json.old".
    bool saveReplacementDatabase();
    ReplacementDatabase replacementDatabase();
    bool replacementSingleDirectoryMode();

    void setReplacementPoolMaxSize(std::uint64_t bytes);
    void getReplacementPoolStats(std::uint64_t& used, std::uint64_t& cached, std::uint64_t& limit);

    // A texture from a DDS or PNG file held in memory; null for anything else, a failed decode,
    // a DDS file that does not hold what its header declares, or (with a device) an upload
    // buffer that cannot be made or mapped. `reason`, when given, then says why, for the
    // caller's message that names the file.
    static std::unique_ptr<Texture> loadTextureFromBytes(varne::RenderDevice* device,
                                                         varne::RenderCommandList* commandList,
                                                         std::span<const std::uint8_t> fileBytes,
                                                         std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                                                         varne::RenderPool* pool = nullptr,
                                                         std::mutex* poolMutex = nullptr,
                                                         std::string* reason = nullptr);

    // The key of a loaded replacement: XXH3-64 of the little-endian pack index and the path.
    static std::uint64_t replacementKey(std::uint32_t packIndex, const std::string& relativePath) {
        return ReplacementMap::key(packIndex, relativePath);
    }
    // Thread groups of the decode pass for a texture: 8 x 8 texels per group.
    static std::array<std::uint32_t, 2> decodeGroups(std::uint32_t width, std::uint32_t height) {
        return {(width + 7) / 8, (height + 7) / 8};
    }

private:
    class StreamThread {
    public:
        explicit StreamThread(TextureCache* cache);
        ~StreamThread();
        StreamThread(const StreamThread&) = delete;
        StreamThread& operator=(const StreamThread&) = delete;
        void loop();

        std::unique_ptr<RenderWorker> worker;
        TextureCache* cache;
        std::atomic<bool> running{true};
        std::unique_ptr<varne::RenderBuffer> uploadBuffer;
        std::thread thread;
    };

    // A replacement image the upload thread loads itself, within its batch (the Stall and
    // Preload operations; Stream images come from the stream threads).
    struct SynchronousLoad {
        std::uint32_t packIndex = 0;
        std::string relativePath;
        bool preload = false;
        std::vector<std::uint8_t> bytes;
        std::unique_ptr<Texture> texture;
    };

    struct Batch {
        std::vector<TextureUpload> uploads;
        std::vector<LoadedReplacement> loaded;
        std::vector<ReplacementResolvedPath> replacements;
        // Matches of the batch's new textures.
        std::vector<ReplacementResolvedPath> matches;
        std::vector<SynchronousLoad> loads;
        std::vector<std::pair<std::uint64_t, std::unique_ptr<Texture>>> newTextures;
        std::vector<varne::RenderTextureBarrier> copyBarriers, directBarriers, finalBarriers;
        void clear();
    };

    // Matches every cached texture against the packs into pendingReplacements (onlyHash 0:
    // all). The caller holds the texture-map lock.
    void checkReplacements(bool clearPending, std::uint64_t onlyHash);
    void matchReplacement(std::uint64_t hash, const Texture& texture, std::vector<ReplacementResolvedPath>& out,
                          std::uint64_t onlyHash);
    void updateReplacement(std::uint64_t hash, const ReplacementTexture& entry);
    // Shows the loaded image of `resolved` on its slot. A Stream image not loaded yet shows its
    // low-mip placeholder while it is requested from the stream threads; a Stall or Preload
    // image not loaded shows nothing (the batch tried to load it). Texture-map lock held.
    bool applyReplacement(const ReplacementResolvedPath& resolved, std::vector<StreamRequest>& requests);
    // Reads one image file of a pack into `bytes` (replaced), at most MaxReplacementTextureBytes
    // and sized by what the file really holds; false (with a line naming the pack, the file and
    // why) when it cannot be read or is empty.
    bool loadPackFile(std::uint32_t packIndex, const std::string& relativePath, std::vector<std::uint8_t>& bytes);
    bool openPacks(const std::vector<ReplacementDirectory>& directories,
                   std::vector<std::unique_ptr<FileSystem>>& packs, bool& singleDirectory);
    void waitForPreloads(std::uint32_t total);
    // The name the messages give a pack: its directory's name, else its path.
    std::string packName(std::uint32_t packIndex);
    // To the progress callback and the UI's texture-pack hook.
    void reportReplacementProgress(std::uint32_t loaded, std::uint32_t total);

    void uploadThreadLoop();
    void processBatch(Batch& batch, std::size_t takenUploads);
    // Notes in batch.loads every image that a Stall or Preload match of the batch needs and that
    // is not loaded yet, once per file. Texture-map lock held.
    void collectSynchronousLoads(Batch& batch);
    // Reads the files of batch.loads from their packs; a file that is empty or unreadable is
    // dropped from the list.
    void readSynchronousLoads(Batch& batch);
    void recordGPUWork(Batch& batch);
    // A texture from the pack file `relativePath`: the loader given at construction, else
    // loadTextureFromBytes. Null, with a line naming the pack, the file and why on standard
    // error, when the file cannot become a texture; the game's own texture then stays.
    std::unique_ptr<Texture> loadReplacementImage(varne::RenderDevice* device, varne::RenderCommandList* commandList,
                                                  std::uint32_t packIndex, const std::string& relativePath,
                                                  const std::vector<std::uint8_t>& bytes,
                                                  std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                                                  varne::RenderPool* pool, std::mutex* poolMutex);

    RenderWorker* directWorker;
    RenderWorker* copyWorker;
    const ShaderLibrary* shaderLibrary;
    TextureStreamSource* streamSource;
    TextureImageLoader imageLoader;

    std::vector<TextureUpload> pendingUploads;
    std::vector<LoadedReplacement> pendingLoadedReplacements;
    std::vector<ReplacementResolvedPath> pendingReplacements;
    // Matches waiting for their image, by slot hash; the upload thread's alone.
    std::unordered_map<std::uint64_t, ReplacementResolvedPath> waitingReplacements;
    ReplacementProgress replacementProgress;
    std::mutex uploadMutex;
    std::condition_variable uploadsChanged;
    std::condition_variable uploadsDrained;
    // Under uploadMutex: checks of replacements queued, and those the upload thread has applied.
    std::uint64_t replacementChecksQueued = 0;
    std::uint64_t replacementChecksApplied = 0;
    std::recursive_mutex replacementMutex;
    std::atomic<bool> uploadThreadRunning{false};

    std::deque<StreamRequest> streamQueue;
    std::mutex streamMutex;
    std::condition_variable streamQueueChanged;
    std::int32_t activeStreamThreads = 0;
    std::vector<std::unique_ptr<StreamThread>> streamThreads;

    // The loaded packs' names, by pack index, for the messages of every thread.
    std::vector<std::string> packNames;
    std::mutex packNamesMutex;
    // Images of the current preload that became textures, and those refused; counted before
    // the stream thread that took one is idle again.
    std::atomic<std::uint32_t> preloadsLoaded{0};
    std::atomic<std::uint32_t> preloadsRefused{0};

    std::mutex streamStatsMutex;
    std::uint64_t streamLoadTimeTotal_ = 0;
    std::uint64_t streamLoadCount_ = 0;

    TextureMap textureMap;
    std::mutex textureMapMutex;
    std::int32_t lockCounter = 0;

    std::unique_ptr<varne::RenderCommandSemaphore> loaderSemaphore;
    std::unique_ptr<varne::RenderPool> uploadPool;
    std::mutex uploadPoolMutex;
    // Per batch position, reused by later batches; the upload thread's alone.
    std::vector<std::unique_ptr<varne::RenderBuffer>> uploadBuffers;
    std::vector<std::unique_ptr<TextureDecodeDescriptorSet>> decodeDescriptorSets;
    // One per image the current batch loads itself; released once the batch's GPU work is done.
    std::vector<std::unique_ptr<varne::RenderBuffer>> replacementUploadBuffers;

    std::thread uploadThread;
};

}  // namespace QX64
