/*
 * Maps texture hashes to numbered slots and fills them from a background thread. Callers queue raw
 * bytes; the upload thread takes them in batches, builds the textures on the GPU when workers
 * exist, and only then adds them to the slot table under textureMapMutex. Stream threads load
 * replacement images and hand them to that same upload thread for registration. A lookup by hash
 * moves the slot to the front of a most-recently-used list, from whose back old slots are evicted.
 * Evicted textures wait in deferredDeletions until the last holder of the cache lock lets go.
 */
#include "qx64/textures/texture_cache.hpp"

#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "qx64/gpu/descriptor_sets.hpp"
#include "qx64/gpu/render_worker.hpp"
#include "qx64/gpu/shader_library.hpp"
#include "qx64/textures/utilities.hpp"
#include "tarvo/json_reader.hpp"

namespace QX64 {

namespace {

constexpr std::uint32_t FormatR8Uint = static_cast<std::uint32_t>(varne::RenderFormat::R8_UINT);
constexpr std::uint32_t FormatRGBA8 = static_cast<std::uint32_t>(varne::RenderFormat::R8G8B8A8_UNORM);
constexpr std::uint32_t BelowNormalPriority = 2;

std::atomic<std::uint64_t> tmemTextureNumber{0};
std::atomic<std::uint64_t> rgbaTextureNumber{0};

}  // namespace

std::size_t TextureHashHasher::operator()(std::uint64_t hash) const {
    // FNV-1a over the eight bytes of the hash, lowest byte first, which spreads keys that differ
    // in only a few bits across the buckets.
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (int i = 0; i < 8; ++i) {
        h ^= (hash >> (8 * i)) & 0xFFu;
        h *= 0x100000001b3ull;
    }
    return static_cast<std::size_t>(h);
}

// ---- Slot table ---------------------------------------------------------------------------

TextureMap::TextureMap() = default;
TextureMap::~TextureMap() = default;

void TextureMap::add(std::uint64_t hash, std::uint64_t creationFrame, std::unique_ptr<Texture> texture) {
    std::uint32_t slot;
    const auto existing = hashMap.find(hash);
    if (existing != hashMap.end()) {
        // The same texture queued twice before the first one arrived: the slot is refreshed, so
        // no second slot carries the hash and evicting one cannot unmap the other.
        slot = existing->second;
        if (textures[slot]) deferredDeletions.push_back(std::move(textures[slot]));
    } else if (!freeSlots.empty()) {
        slot = freeSlots.back();
        freeSlots.pop_back();
    } else {
        // A new slot grows every per-slot array together, two or three floats at a time where a
        // slot holds a vector, so that one index works for all of them. A new per-slot array has
        // to grow here too.
        slot = static_cast<std::uint32_t>(textures.size());
        textures.emplace_back();
        textureDimensions.insert(textureDimensions.end(), {0.0f, 0.0f, 0.0f});
        replacements.push_back(nullptr);
        replacementDimensions.insert(replacementDimensions.end(), {0.0f, 0.0f, 0.0f});
        halfShift.push_back(false);
        replacementPooled.push_back(false);
        textureScales.insert(textureScales.end(), {1.0f, 1.0f});
        hashes.push_back(0);
        versions.push_back(0);
        creationFrames.push_back(0);
        listIterators.push_back(accessList.end());
    }
    hashMap[hash] = slot;
    textureDimensions[slot * 3 + 0] = static_cast<float>(texture ? texture->width : 0);
    textureDimensions[slot * 3 + 1] = static_cast<float>(texture ? texture->height : 0);
    textureDimensions[slot * 3 + 2] = 1.0f;
    textures[slot] = std::move(texture);
    // Matters for a refreshed slot: it gives back the usage held by the slot's former replacement,
    // so the pool does not go on counting an image the slot no longer shows.
    dropReplacement(slot);
    textureScales[slot * 2 + 0] = 1.0f;
    textureScales[slot * 2 + 1] = 1.0f;
    hashes[slot] = hash;
    ++versions[slot];
    ++changeCount;
    creationFrames[slot] = creationFrame;
    if (listIterators[slot] != accessList.end()) accessList.erase(listIterators[slot]);
    accessList.push_front({slot, creationFrame});
    listIterators[slot] = accessList.begin();
}

void TextureMap::replace(std::uint64_t hash, Texture* replacement, bool shift, bool pooled) {
    const auto it = hashMap.find(hash);
    if (it == hashMap.end()) return;
    const std::uint32_t slot = it->second;
    // The same image again changes only the shift flag. Going on would release and retake its
    // usage and raise the version for nothing.
    if (replacements[slot] == replacement) {
        halfShift[slot] = shift;
        return;
    }
    if (replacements[slot] != nullptr && replacementPooled[slot]) removeUsage(replacements[slot]);
    replacements[slot] = replacement;
    halfShift[slot] = shift;
    replacementPooled[slot] = pooled;
    const Texture* game = textures[slot].get();
    if (replacement != nullptr && game != nullptr && game->width > 0 && game->height > 0) {
        // The scale is replacement size over game size: a 64x32 texture shown as 256x128 gets 4
        // and 4. A missing replacement or a game texture with a zero side falls back to 1, which
        // avoids a division by zero.
        textureScales[slot * 2 + 0] = static_cast<float>(replacement->width) / static_cast<float>(game->width);
        textureScales[slot * 2 + 1] = static_cast<float>(replacement->height) / static_cast<float>(game->height);
    } else {
        textureScales[slot * 2 + 0] = 1.0f;
        textureScales[slot * 2 + 1] = 1.0f;
    }
    replacementDimensions[slot * 3 + 0] = replacement ? static_cast<float>(replacement->width) : 0.0f;
    replacementDimensions[slot * 3 + 1] = replacement ? static_cast<float>(replacement->height) : 0.0f;
    replacementDimensions[slot * 3 + 2] = replacement ? static_cast<float>(replacement->mipmaps) : 0.0f;
    ++versions[slot];
    ++changeCount;
    // Counted per slot: a pooled image shown in three slots has a usage of three, and becomes
    // trimmable when the last of them drops it.
    if (pooled && replacement != nullptr) addUsage(replacement);
}

bool TextureMap::use(std::uint64_t hash, std::uint64_t submissionFrame, TextureLookup& out) {
    out.scale[0] = out.scale[1] = 1.0f;
    out.hasMipmaps = false;
    out.halfShift = false;
    out.replaced = false;
    const auto it = hashMap.find(hash);
    if (it == hashMap.end()) {
        // A miss reports slot 0, which can also be a real slot, so callers have to go by the
        // return value; out.dimensions is left unwritten.
        out.slot = 0;
        return false;
    }
    const std::uint32_t slot = it->second;
    out.slot = slot;
    const Texture* replacement = replacements[slot];
    // Turning replacements off only changes what this lookup reports; the slot keeps its
    // replacement, scales and usage, and shows them again once the switch is back on.
    if (replacementMapEnabled && replacement != nullptr) {
        out.replaced = true;
        out.scale[0] = textureScales[slot * 2 + 0];
        out.scale[1] = textureScales[slot * 2 + 1];
        std::copy_n(&replacementDimensions[slot * 3], 3, out.dimensions);
        out.hasMipmaps = replacement->mipmaps >= 2;
        out.halfShift = halfShift[slot];
    } else {
        std::copy_n(&textureDimensions[slot * 3], 3, out.dimensions);
    }
    // The node moves to the front in place: no allocation on the per-draw-call path.
    const auto node = listIterators[slot];
    if (node != accessList.end()) {
        node->lastUse = std::max(submissionFrame, node->lastUse);
        accessList.splice(accessList.begin(), accessList, node);
    } else {
        accessList.push_front({slot, submissionFrame});
        listIterators[slot] = accessList.begin();
    }
    return true;
}

bool TextureMap::evict(std::uint64_t now, std::vector<std::uint64_t>& evictedHashes) {
    const std::size_t before = evictedHashes.size();
    auto it = accessList.end();
    while (it != accessList.begin()) {
        --it;
        const std::uint32_t slot = it->slot;
        const std::uint64_t lastUse = it->lastUse;
        const std::uint64_t age = lastUse > creationFrames[slot] ? lastUse - creationFrames[slot] : 0;
        // A texture may stay idle for as long as it was in use, within 8 to 128 frames. Created at
        // frame 100 and last used at 140, it can go at 180; last used at 103, its age of 3 is
        // raised to 8 and it can go at 111.
        const std::uint64_t threshold = std::clamp<std::uint64_t>(age, 8, 128);
        if (now >= lastUse && now - lastUse >= threshold) {
            if (textures[slot]) deferredDeletions.push_back(std::move(textures[slot]));
            const std::uint64_t hash = hashes[slot];
            hashes[slot] = 0;
            creationFrames[slot] = 0;
            textureScales[slot * 2 + 0] = 1.0f;
            textureScales[slot * 2 + 1] = 1.0f;
            freeSlots.push_back(slot);
            listIterators[slot] = accessList.end();
            hashMap.erase(hash);
            evictedHashes.push_back(hash);
            dropReplacement(slot);
            ++versions[slot];
            ++changeCount;
            it = accessList.erase(it);
            continue;
        }
        // Nodes nearer the front were touched after this one, so once a slot used in the current
        // frame turns up, the rest is left alone.
        if (lastUse == now) break;
    }
    return evictedHashes.size() > before;
}

void TextureMap::freeDeferredDeletions() { deferredDeletions.clear(); }

std::uint32_t TextureMap::replacementUsage(const Texture* replacement) const {
    const auto it = replacementUsage_.find(replacement);
    return it == replacementUsage_.end() ? 0 : it->second;
}

void TextureMap::addUsage(const Texture* replacement) {
    ++replacementUsage_[replacement];
    replacementMap.addUsage(replacement);
}

void TextureMap::removeUsage(const Texture* replacement) {
    const auto it = replacementUsage_.find(replacement);
    if (it == replacementUsage_.end()) return;
    if (--it->second == 0) replacementUsage_.erase(it);
    replacementMap.removeUsage(replacement);
}

void TextureMap::dropReplacement(std::uint32_t slot) {
    // Callers raise the version themselves. replacementDimensions keeps its old values, which use
    // does not read while the pointer is null.
    if (replacements[slot] != nullptr && replacementPooled[slot]) removeUsage(replacements[slot]);
    replacements[slot] = nullptr;
    halfShift[slot] = false;
    replacementPooled[slot] = false;
}

// ---- Cache --------------------------------------------------------------------------------

std::uint32_t TextureCache::streamThreadCountFor(std::uint32_t hardwareThreads) {
    // A quarter of the hardware threads, with at least one: 16 gives 4, 4 gives 1, and 3 or a
    // count of 0 gives 0 + 1 = 1.
    const std::uint32_t threads = std::max<std::uint32_t>(hardwareThreads, 1);
    return threads / 4 + (threads < 4 ? 1 : 0);
}

TextureCache::TextureCache(RenderWorker* directWorker, RenderWorker* copyWorker, std::uint32_t threadCount,
                           const ShaderLibrary* shaderLibrary, TextureStreamSource* streamSource,
                           TextureImageLoader imageLoader)
    : directWorker(directWorker),
      copyWorker(copyWorker),
      shaderLibrary(shaderLibrary),
      streamSource(streamSource),
      imageLoader(std::move(imageLoader)) {
    // recordGPUWork copies on one worker and decodes on the other, so it needs both. With neither,
    // processBatch skips that path and hands null devices to the image loader.
    if ((directWorker == nullptr) != (copyWorker == nullptr)) {
        throw std::invalid_argument("texture cache: give both GPU workers or neither");
    }
    if (directWorker != nullptr) {
        if (shaderLibrary == nullptr) throw std::invalid_argument("texture cache: GPU workers need a shader library");
        // Semaphore and pool have to exist before any thread starts, since the upload thread
        // signals the one and stream threads allocate from the other.
        loaderSemaphore = directWorker->device->createCommandSemaphore();
        varne::RenderPoolDesc pool;
        pool.heapType = varne::RenderHeapType::UPLOAD;
        pool.useLinearAlgorithm = true;
        pool.allowOnlyBuffers = true;
        uploadPool = directWorker->device->createPool(pool);
    }
    uploadThreadRunning = true;
    uploadThread = std::thread(&TextureCache::uploadThreadLoop, this);
    {
        std::lock_guard lock(streamMutex);
        // Every stream thread counts as active from the start and takes itself off when it first
        // waits for work. Setting the total before they are created keeps waitForStreamThreads
        // from returning while one is still starting up.
        activeStreamThreads = static_cast<std::int32_t>(threadCount);
    }
    for (std::uint32_t i = 0; i < threadCount; ++i) streamThreads.push_back(std::make_unique<StreamThread>(this));
}

TextureCache::~TextureCache() {
    // Stream threads go first, because they push into the upload thread's queue and use
    // uploadPool. Then the upload thread is joined, and only after that are the buffers released,
    // ahead of the pool they were allocated from.
    waitForStreamThreads(true);
    streamThreads.clear();
    if (uploadThread.joinable()) {
        {
            // Cleared under the lock so that the upload thread cannot miss the wake-up.
            std::lock_guard lock(uploadMutex);
            uploadThreadRunning = false;
        }
        uploadsChanged.notify_all();
        uploadThread.join();
    }
    decodeDescriptorSets.clear();
    uploadBuffers.clear();
    uploadPool.reset();
    loaderSemaphore.reset();
}

void TextureCache::useTexture(std::uint64_t hash, std::uint64_t frame) {
    std::uint32_t slot = 0;
    useTexture(hash, frame, slot);
}

void TextureCache::queueTextureUpload(std::uint64_t hash, std::uint64_t frame, const std::uint8_t* bytes,
                                      std::size_t byteCount, std::uint16_t width, std::uint16_t height,
                                      std::uint32_t tlut, const RDP::Tile& tile, bool decodeTMEM) {
    // Each staging buffer in recordGPUWork is created with MaxUploadBytes, so a larger upload
    // would not fit the copy.
    if (byteCount > MaxUploadBytes) {
        throw std::invalid_argument("texture upload of " + std::to_string(byteCount) + " bytes exceeds the " +
                                    std::to_string(MaxUploadBytes) + " bytes of TMEM");
    }
    if (byteCount > 0 && bytes == nullptr) throw std::invalid_argument("texture upload without its bytes");
    TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = frame;
    upload.width = width;
    upload.height = height;
    upload.tlut = tlut;
    upload.loadTile = tile;
    // The bytes are copied here, so the caller may reuse its memory as soon as the call returns.
    // An empty upload is allowed and still gets a slot.
    if (byteCount > 0) upload.bytesTMEM.assign(bytes, bytes + byteCount);
    upload.decodeTMEM = decodeTMEM;
    {
        std::lock_guard lock(uploadMutex);
        pendingUploads.push_back(std::move(upload));
    }
    uploadsChanged.notify_all();
}

void TextureCache::waitForUploads() {
    std::unique_lock lock(uploadMutex);
    // processBatch removes uploads from the queue only after adding their textures to the slot
    // table, so an empty queue means that the uploads have reached the table, not merely that they
    // were picked up.
    uploadsDrained.wait(lock, [&] { return pendingUploads.empty(); });
}

void TextureCache::waitForReplacements() {
    std::unique_lock lock(uploadMutex);
    // The count is read once, so checks queued during the wait do not prolong it. The second
    // condition ends the wait if the upload thread is stopping.
    const std::uint64_t queued = replacementChecksQueued;
    uploadsDrained.wait(lock, [&] { return replacementChecksApplied >= queued || !uploadThreadRunning.load(); });
}

bool TextureCache::useTexture(std::uint64_t hash, std::uint64_t submissionFrame, TextureLookup& out) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.use(hash, submissionFrame, out);
}

bool TextureCache::useTexture(std::uint64_t hash, std::uint64_t submissionFrame, std::uint32_t& slot) {
    TextureLookup lookup;
    const bool found = useTexture(hash, submissionFrame, lookup);
    slot = lookup.slot;
    return found;
}

Texture* TextureCache::getTexture(std::uint32_t slot) {
    std::lock_guard lock(textureMapMutex);
    // Gives null for a slot past the end and for an evicted one. The mutex no longer covers the
    // pointer after the return, so a caller keeps it valid by holding the lock taken with
    // incrementLock.
    return slot < textureMap.textures.size() ? textureMap.textures[slot].get() : nullptr;
}

varne::RenderTexture* TextureCache::useTMEMImage(std::uint64_t hash, std::uint64_t frame) {
    std::lock_guard lock(textureMapMutex);
    TextureLookup lookup;
    if (!textureMap.use(hash, frame, lookup)) return nullptr;
    const Texture* texture = textureMap.textures[lookup.slot].get();
    return texture != nullptr ? texture->tmem.get() : nullptr;
}

void TextureCache::readTextureMap(const std::function<void(const TextureMap&)>& read) {
    std::lock_guard lock(textureMapMutex);
    // The callback runs with textureMapMutex held, so it sees one consistent state. It must not
    // call cache methods that take the same mutex, and long work in it holds up every lookup.
    read(textureMap);
}

void TextureCache::incrementLock() {
    std::lock_guard lock(textureMapMutex);
    ++lockCounter;
}

void TextureCache::decrementLock() {
    std::lock_guard lock(textureMapMutex);
    if (lockCounter <= 0) throw std::logic_error("texture cache lock released more often than taken");
    // Compares the value before the decrement: 1 means this was the last holder, and textures
    // replaced or evicted meanwhile are destroyed now.
    if (lockCounter-- == 1) textureMap.freeDeferredDeletions();
}

bool TextureCache::evictTextures(std::uint64_t now, std::vector<std::uint64_t>& evictedHashes) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.evict(now, evictedHashes);
}

void TextureCache::setReplacementMapEnabled(bool enabled) {
    std::lock_guard lock(textureMapMutex);
    textureMap.replacementMapEnabled = enabled;
}

void TextureCache::queueStreamRequests(const std::vector<StreamRequest>& requests) {
    {
        std::lock_guard lock(streamMutex);
        // Requests are added at the end and the stream threads take them from the end, so the
        // newest are served first.
        streamQueue.insert(streamQueue.end(), requests.begin(), requests.end());
    }
    streamQueueChanged.notify_all();
}

void TextureCache::waitForStreamThreads(bool clearQueue) {
    if (clearQueue) {
        std::lock_guard lock(streamMutex);
        streamQueue = {};
    }
    for (;;) {
        {
            // A queued request that no thread has taken yet counts as work too.
            std::lock_guard lock(streamMutex);
            // With no stream threads the queue can never shrink, so waiting for it to empty would
            // not end. Returning means the threads are idle; images they finished may still be
            // waiting for the upload thread.
            if (activeStreamThreads <= 0 && (streamQueue.empty() || streamThreads.empty())) return;
        }
        sleepMilliseconds(1);
    }
}

Texture* TextureCache::loadedReplacement(std::uint32_t packIndex, const std::string& relativePath) {
    std::lock_guard lock(textureMapMutex);
    return textureMap.replacementMap.getFromRelativePath(packIndex, relativePath);
}

std::uint64_t TextureCache::streamLoadCount() {
    std::lock_guard lock(streamStatsMutex);
    return streamLoadCount_;
}

std::uint64_t TextureCache::streamLoadTimeTotal() {
    std::lock_guard lock(streamStatsMutex);
    return streamLoadTimeTotal_;
}

// ---- Stream threads -----------------------------------------------------------------------

TextureCache::StreamThread::StreamThread(TextureCache* cache) : cache(cache) {
    if (cache->directWorker != nullptr) {
        worker = std::make_unique<RenderWorker>(cache->directWorker->device, "QX64 Stream Worker",
                                                varne::RenderCommandListType::COPY);
    }
    thread = std::thread(&StreamThread::loop, this);
}

TextureCache::StreamThread::~StreamThread() {
    {
        std::lock_guard lock(cache->streamMutex);
        running = false;
    }
    cache->streamQueueChanged.notify_all();
    // The join comes before the resets, as the loop may still be recording into the worker with
    // the upload buffer.
    thread.join();
    uploadBuffer.reset();
    worker.reset();
}

void TextureCache::StreamThread::loop() {
    setCurrentThreadName("QX64 Stream");
    setCurrentThreadPriority(BelowNormalPriority);
    while (running) {
        StreamRequest request;
        bool taken = false;
        {
            std::unique_lock lock(cache->streamMutex);
            // The thread counts as idle only while it waits. The count goes up again under the
            // same lock that takes the request, so waitForStreamThreads cannot find an empty queue
            // and no active thread while a request is in hand.
            --cache->activeStreamThreads;
            cache->streamQueueChanged.wait(lock, [&] { return !running || !cache->streamQueue.empty(); });
            ++cache->activeStreamThreads;
            if (!cache->streamQueue.empty()) {
                request = std::move(cache->streamQueue.back());
                cache->streamQueue.pop_back();
                taken = true;
            }
        }
        if (!taken || request.relativePath.empty()) continue;

        const auto start = std::chrono::steady_clock::now();
        std::vector<std::uint8_t> bytes;
        const bool loaded = cache->loadPackFile(request.packIndex, request.relativePath, bytes);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
        {
            std::lock_guard lock(cache->streamStatsMutex);
            // Nanoseconds to microseconds: 2,500,000 becomes 2500. Only the reading of the file is
            // timed, and failed reads count as well.
            cache->streamLoadTimeTotal_ += static_cast<std::uint64_t>(elapsed) / 1000;
            ++cache->streamLoadCount_;
        }
        if (!loaded) {
            if (request.preload) cache->preloadsRefused.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        auto load = [&](varne::RenderDevice* device, varne::RenderCommandList* list) {
            return cache->loadReplacementImage(device, list, request.packIndex, request.relativePath, bytes,
                                               uploadBuffer, cache->uploadPool.get(), &cache->uploadPoolMutex);
        };

        std::unique_ptr<Texture> texture;
        if (worker) {
            worker->commandList->begin();
            texture = load(worker->device, worker->commandList.get());
            worker->commandList->end();
            // The list is closed in either case, but runs only if an image came out. Waiting for
            // the copy here means the texture is filled before it is handed on and the upload
            // buffer is free for the next request.
            if (texture) {
                worker->execute();
                worker->wait();
            }
        } else {
            texture = load(nullptr, nullptr);
        }
        if (request.preload)
            (texture ? cache->preloadsLoaded : cache->preloadsRefused).fetch_add(1, std::memory_order_relaxed);
        if (!texture) continue;
        {
            std::lock_guard lock(cache->uploadMutex);
            // The image is handed over here and not registered: the upload thread does that within
            // its next batch, and with GPU workers also records the barrier that makes it
            // readable.
            cache->pendingLoadedReplacements.push_back(
                {std::move(texture), request.packIndex, std::move(request.relativePath), request.preload});
        }
        cache->uploadsChanged.notify_all();
    }
}

// ---- Upload thread ------------------------------------------------------------------------

std::unique_ptr<Texture> TextureCache::loadReplacementImage(varne::RenderDevice* device,
                                                           varne::RenderCommandList* commandList,
                                                           std::uint32_t packIndex, const std::string& relativePath,
                                                           const std::vector<std::uint8_t>& bytes,
                                                           std::unique_ptr<varne::RenderBuffer>& uploadBuffer,
                                                           varne::RenderPool* pool, std::mutex* poolMutex) {
    std::unique_ptr<Texture> texture;
    // This default serves a custom imageLoader, which reports no reason; loadTextureFromBytes gets
    // a pointer through which it can set its own.
    std::string reason = "not an image the image loader takes";
    if (imageLoader) {
        texture = imageLoader(device, commandList, bytes, uploadBuffer);
    } else {
        texture = loadTextureFromBytes(device, commandList, bytes, uploadBuffer, pool, poolMutex, &reason);
    }
    if (!texture)
        std::fprintf(stderr, "QX64: texture pack %s: %s not loaded: %s\n", packName(packIndex).c_str(),
                     tarvo::quote_bytes(relativePath).c_str(), reason.c_str());
    return texture;
}

void TextureCache::Batch::clear() {
    // One Batch object serves every pass of the upload thread. Barriers left over from the last
    // pass would point at textures that may be gone by now.
    uploads.clear();
    loaded.clear();
    replacements.clear();
    matches.clear();
    loads.clear();
    newTextures.clear();
    copyBarriers.clear();
    directBarriers.clear();
    finalBarriers.clear();
}

void TextureCache::uploadThreadLoop() {
    setCurrentThreadName("QX64 Texture");
    Batch batch;
    while (uploadThreadRunning) {
        batch.clear();
        {
            std::unique_lock lock(uploadMutex);
            // The check count is tested as well as the queues, so that a queued check without any
            // replacements still wakes the thread and gets marked as applied.
            uploadsChanged.wait(lock, [&] {
                return !uploadThreadRunning || !pendingUploads.empty() || !pendingLoadedReplacements.empty() ||
                       !pendingReplacements.empty() || replacementChecksApplied < replacementChecksQueued;
            });
        }
        // Taken after the wait, so the lock is free while the thread sleeps, and held until the
        // batch is done. It comes before uploadMutex and textureMapMutex; code that needs several
        // of them has to keep this order.
        std::lock_guard replacementLock(replacementMutex);
        std::size_t taken;
        std::uint64_t checks;
        {
            std::lock_guard lock(uploadMutex);
            checks = replacementChecksQueued;
            // Uploads are copied and stay queued until their textures are in the table, which
            // waitForUploads relies on; taken remembers how many to remove. Loaded files and
            // replacements are moved out, as waitForReplacements goes by the check count instead.
            batch.uploads = pendingUploads;
            taken = pendingUploads.size();
            batch.loaded = std::move(pendingLoadedReplacements);
            pendingLoadedReplacements.clear();
            batch.replacements = std::move(pendingReplacements);
            pendingReplacements.clear();
        }
        processBatch(batch, taken);
        {
            std::lock_guard lock(uploadMutex);
            // Uses the count read together with the queues. A check added during processBatch
            // keeps the two numbers apart, so the loop runs again for it.
            replacementChecksApplied = checks;
        }
        uploadsDrained.notify_all();
    }
}

void TextureCache::processBatch(Batch& batch, std::size_t takenUploads) {
    // Loaded replacement files: registered now, made readable by the batch's final barriers.
    for (LoadedReplacement& loaded : batch.loaded) {
        if (loaded.texture && loaded.texture->texture) {
            batch.finalBarriers.push_back({loaded.texture->texture.get(), varne::RenderTextureLayout::SHADER_READ});
        }
    }
    if (batch.uploads.empty() && batch.finalBarriers.empty() && batch.loaded.empty() && batch.replacements.empty())
        return;

    for (const TextureUpload& upload : batch.uploads) {
        auto texture = std::make_unique<Texture>();
        texture->creationFrame = upload.creationFrame;
        texture->width = upload.width;
        texture->height = upload.height;
        texture->tlut = upload.tlut;
        texture->loadTile = upload.loadTile;
        texture->bytesTMEM = upload.bytesTMEM;
        texture->decodeTMEM = upload.decodeTMEM;
        texture->format = FormatR8Uint;
        texture->memorySize = MaxUploadBytes;
        // newTextures keeps the order of uploads; recordGPUWork pairs the two by index.
        batch.newTextures.emplace_back(upload.hash, std::move(texture));
    }

    {
        std::lock_guard lock(textureMapMutex);
        ReplacementMap& replacements = textureMap.replacementMap;
        for (LoadedReplacement& loaded : batch.loaded) {
            if (!loaded.texture) continue;
            // A file loaded again replaces the older copy: slots showing it let go of it first,
            // and it is freed once no workload can hold it.
            if (Texture* old = replacements.getFromRelativePath(loaded.packIndex, loaded.relativePath)) {
                // Clearing a slot through replace also gives back its pool usage, so no slot still
                // counts the old copy when addLoadedTexture discards it.
                for (std::uint32_t slot = 0; slot < textureMap.slotCount(); ++slot) {
                    if (textureMap.replacements[slot] == old) textureMap.replace(textureMap.hashes[slot], nullptr, false, false);
                }
            }
            if (loaded.preload) {
                // Preloaded images stay resident: charged once, never trimmed.
                replacements.usedBytes += loaded.texture->memorySize;
                replacements.cachedBytes += loaded.texture->memorySize;
            }
            replacements.addLoadedTexture(std::move(loaded.texture), loaded.packIndex, loaded.relativePath,
                                          !loaded.preload, textureMap.deferredDeletions);
        }
        // Textures the game loads after the packs are matched as they arrive.
        if (!replacements.resolvedPaths.empty() && !replacements.hashVersionsInUse.empty()) {
            // The new textures have no slots yet, so matches are only collected here and applied
            // after textureMap.add in the second locked section.
            for (const auto& [hash, texture] : batch.newTextures) matchReplacement(hash, *texture, batch.matches, 0);
        }
        collectSynchronousLoads(batch);
    }
    // The packs change only under the replacement lock, which this thread holds for the batch.
    readSynchronousLoads(batch);
    if (directWorker != nullptr) {
        recordGPUWork(batch);
    } else {
        for (SynchronousLoad& load : batch.loads) {
            replacementUploadBuffers.emplace_back();
            load.texture = loadReplacementImage(nullptr, nullptr, load.packIndex, load.relativePath, load.bytes,
                                                replacementUploadBuffers.back(), nullptr, nullptr);
        }
    }
    // The batch's GPU work has finished.
    replacementUploadBuffers.clear();

    std::vector<StreamRequest> requests;
    {
        // Textures become visible only now, with their GPU contents complete. Slots are added
        // first, then images are registered, then replacements are applied, because
        // TextureMap::replace ignores a hash that has no slot.
        std::lock_guard lock(textureMapMutex);
        ReplacementMap& replacements = textureMap.replacementMap;
        for (auto& [hash, texture] : batch.newTextures) {
            // Read into a local first: the order in which arguments are set up is not fixed, so
            // texture could already be moved from if creationFrame were read inside the call.
            const std::uint64_t frame = texture->creationFrame;
            textureMap.add(hash, frame, std::move(texture));
        }
        for (SynchronousLoad& load : batch.loads) {
            if (!load.texture) continue;  // not an image: its matches show nothing
            if (load.preload) {
                replacements.usedBytes += load.texture->memorySize;
                replacements.cachedBytes += load.texture->memorySize;
            }
            replacements.addLoadedTexture(std::move(load.texture), load.packIndex, load.relativePath, !load.preload,
                                          textureMap.deferredDeletions);
        }
        // Matches whose image has arrived, then the new matches.
        auto waiting = std::move(waitingReplacements);
        waitingReplacements.clear();
        for (const auto& [hash, resolved] : waiting) applyReplacement(resolved, requests);
        for (const ReplacementResolvedPath& resolved : batch.replacements) applyReplacement(resolved, requests);
        for (const ReplacementResolvedPath& resolved : batch.matches) applyReplacement(resolved, requests);
        // Trimming comes last: images put to use just above have left the released list, so they
        // cannot be thrown out in the batch that loaded them.
        replacements.trimPool(textureMap.deferredDeletions);
    }
    if (!requests.empty()) queueStreamRequests(requests);
    {
        std::lock_guard lock(uploadMutex);
        // New uploads join at the end, so only the ones copied at the start go. If 3 were taken
        // and 2 arrived during the work, the first 3 of 5 are removed and the 2 stay for the next
        // pass.
        pendingUploads.erase(pendingUploads.begin(),
                             pendingUploads.begin() + static_cast<std::ptrdiff_t>(takenUploads));
    }
    uploadsDrained.notify_all();
}

void TextureCache::collectSynchronousLoads(Batch& batch) {
    const ReplacementMap& map = textureMap.replacementMap;
    auto consider = [&](const ReplacementResolvedPath& resolved) {
        // Stream operations are left to the stream threads. The others are loaded once per file:
        // two matches naming the same pack and path share a load, since registering a second image
        // would push out the first.
        if (resolved.operation == ReplacementOperation::Stream) return;
        if (map.getFromRelativePath(resolved.packIndex, resolved.relativePath) != nullptr) return;
        for (const SynchronousLoad& load : batch.loads) {
            if (load.packIndex == resolved.packIndex && load.relativePath == resolved.relativePath) return;
        }
        SynchronousLoad load;
        load.packIndex = resolved.packIndex;
        load.relativePath = resolved.relativePath;
        load.preload = resolved.operation == ReplacementOperation::Preload;
        batch.loads.push_back(std::move(load));
    };
    for (const ReplacementResolvedPath& resolved : batch.replacements) consider(resolved);
    for (const ReplacementResolvedPath& resolved : batch.matches) consider(resolved);
}

void TextureCache::readSynchronousLoads(Batch& batch) {
    // A file that cannot be read drops out here, so no image is built for it and the batch goes on
    // with the rest.
    std::erase_if(batch.loads,
                  [&](SynchronousLoad& load) { return !loadPackFile(load.packIndex, load.relativePath, load.bytes); });
}

void TextureCache::recordGPUWork(Batch& batch) {
    using varne::RenderTextureLayout;
    const std::size_t count = batch.uploads.size();
    {
        std::lock_guard lock(uploadPoolMutex);
        // Buffers and descriptor sets grow to the largest batch so far and are then reused, which
        // works because this method waits for the GPU before it returns. The pool is shared with
        // the stream threads, hence the mutex.
        while (uploadBuffers.size() < count) {
            uploadBuffers.push_back(uploadPool->createBuffer(varne::RenderBufferDesc::UploadBuffer(MaxUploadBytes)));
        }
    }
    while (decodeDescriptorSets.size() < count) {
        decodeDescriptorSets.push_back(std::make_unique<TextureDecodeDescriptorSet>(directWorker->device));
    }

    varne::RenderCommandList* copyList = copyWorker->commandList.get();
    copyList->begin();
    for (std::size_t i = 0; i < count; ++i) {
        const TextureUpload& upload = batch.uploads[i];
        Texture& texture = *batch.newTextures[i].second;
        // A texture cannot have zero width, so an empty upload gets a single texel that no copy
        // fills.
        const auto tmemWidth = static_cast<std::uint32_t>(std::max<std::size_t>(1, upload.bytesTMEM.size()));
        varne::RenderTextureDesc desc =
            varne::RenderTextureDesc::Texture2D(tmemWidth, 1, 1, varne::RenderFormat::R8_UINT);
        desc.dimension = varne::RenderTextureDimension::TEXTURE_1D;
        texture.tmem = copyWorker->device->createTexture(desc);
        texture.tmem->setName("Texture Cache TMEM #" + std::to_string(tmemTextureNumber++));
        if (!upload.bytesTMEM.empty()) {
            void* mapped = uploadBuffers[i]->map();
            if (mapped == nullptr) throw std::runtime_error("texture cache: an upload buffer could not be mapped");
            std::memcpy(mapped, upload.bytesTMEM.data(), upload.bytesTMEM.size());
            uploadBuffers[i]->unmap();
        }
        batch.copyBarriers.push_back({texture.tmem.get(), RenderTextureLayout::COPY_DEST});
    }
    if (!batch.copyBarriers.empty()) {
        copyList->barriers(varne::RenderBarrierStage::COPY, nullptr, 0, batch.copyBarriers.data(),
                           static_cast<std::uint32_t>(batch.copyBarriers.size()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TextureUpload& upload = batch.uploads[i];
        Texture& texture = *batch.newTextures[i].second;
        if (!upload.bytesTMEM.empty()) {
            const auto bytes = static_cast<std::uint32_t>(upload.bytesTMEM.size());
            // One row of R8 texels, one byte each: 512 bytes are copied as a 512 by 1 area whose
            // row length is also 512.
            copyList->copyTextureRegion(
                varne::RenderTextureCopyLocation::Subresource(texture.tmem.get()),
                varne::RenderTextureCopyLocation::PlacedFootprint(uploadBuffers[i].get(), varne::RenderFormat::R8_UINT,
                                                                  bytes, 1, 1, bytes));
        }
        // This transition goes on the direct list, which runs after the copies because it waits
        // for the semaphore.
        batch.directBarriers.push_back({texture.tmem.get(), RenderTextureLayout::SHADER_READ});
        if (upload.decodeTMEM) {
            texture.format = FormatRGBA8;
            texture.texture = directWorker->device->createTexture(varne::RenderTextureDesc::Texture2D(
                std::max(1u, upload.width), std::max(1u, upload.height), 1, varne::RenderFormat::R8G8B8A8_UNORM,
                varne::RenderTextureFlag::STORAGE | varne::RenderTextureFlag::UNORDERED_ACCESS));
            texture.texture->setName("Texture Cache RGBA32 #" + std::to_string(rgbaTextureNumber++));
            TextureDecodeDescriptorSet& set = *decodeDescriptorSets[i];
            // The layouts named here match those the direct barriers set before the dispatch: the
            // source readable, the target GENERAL because the shader writes to it.
            set.descriptorSet->setTexture(set.TMEM, texture.tmem.get(), RenderTextureLayout::SHADER_READ);
            set.descriptorSet->setTexture(set.RGBA32, texture.texture.get(), RenderTextureLayout::GENERAL);
            batch.directBarriers.push_back({texture.texture.get(), RenderTextureLayout::GENERAL});
        }
    }
    // Stall and Preload images: recorded on the same copy list, readable after the final barriers.
    for (SynchronousLoad& load : batch.loads) {
        // Each image gets a buffer of its own that has to live until the list has run;
        // processBatch clears them once this method has waited for the GPU.
        replacementUploadBuffers.emplace_back();
        load.texture = loadReplacementImage(copyWorker->device, copyList, load.packIndex, load.relativePath, load.bytes,
                                            replacementUploadBuffers.back(), nullptr, nullptr);
        if (load.texture && load.texture->texture)
            batch.finalBarriers.push_back({load.texture->texture.get(), RenderTextureLayout::SHADER_READ});
    }
    copyList->end();
    {
        const varne::RenderCommandList* lists[] = {copyList};
        varne::RenderCommandSemaphore* signal[] = {loaderSemaphore.get()};
        // No fence here: the direct list waits for this semaphore and signals its own fence, so
        // one wait at the end covers both queues.
        copyWorker->queue->executeCommandLists(lists, 1, nullptr, 0, signal, 1, nullptr);
    }

    varne::RenderCommandList* directList = directWorker->commandList.get();
    directList->begin();
    if (!batch.directBarriers.empty()) {
        directList->barriers(varne::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, batch.directBarriers.data(),
                             static_cast<std::uint32_t>(batch.directBarriers.size()));
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TextureUpload& upload = batch.uploads[i];
        if (!upload.decodeTMEM) continue;
        Texture& texture = *batch.newTextures[i].second;
        TextureDecodeCB constants{};
        constants.Resolution[0] = upload.width;
        constants.Resolution[1] = upload.height;
        constants.fmt = upload.loadTile.fmt;
        constants.siz = upload.loadTile.siz;
        constants.address = std::uint32_t(upload.loadTile.tmem) * 8;
        constants.stride = std::uint32_t(upload.loadTile.line) * 8;
        constants.tlut = upload.tlut;
        constants.palette = upload.loadTile.palette;
        directList->setPipeline(shaderLibrary->textureDecode.pipeline.get());
        directList->setComputePipelineLayout(shaderLibrary->textureDecode.pipelineLayout.get());
        directList->setComputePushConstants(0, &constants, 0, sizeof(constants));
        directList->setComputeDescriptorSet(decodeDescriptorSets[i]->descriptorSet.get(), 0);
        const auto groups = decodeGroups(upload.width, upload.height);
        directList->dispatch(groups[0], groups[1], 1);
        // Final barriers cover the streamed images from processBatch, the images loaded above and
        // the decoded textures, so they are recorded after the last dispatch.
        batch.finalBarriers.push_back({texture.texture.get(), RenderTextureLayout::SHADER_READ});
    }
    if (!batch.finalBarriers.empty()) {
        directList->barriers(varne::RenderBarrierStage::GRAPHICS_AND_COMPUTE, nullptr, 0, batch.finalBarriers.data(),
                             static_cast<std::uint32_t>(batch.finalBarriers.size()));
    }
    directList->end();
    {
        const varne::RenderCommandList* lists[] = {directList};
        varne::RenderCommandSemaphore* wait[] = {loaderSemaphore.get()};
        directWorker->queue->executeCommandLists(lists, 1, wait, 1, nullptr, 0, directWorker->fence.get());
        // Blocks the upload thread until both lists are done. After that the staging buffers and
        // descriptor sets can be reused, and processBatch may put the textures into slots.
        directWorker->wait();
    }
}

}  // namespace QX64
