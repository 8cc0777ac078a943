/*
 * Collects descriptor ranges, immutable samplers, push constants and sets, and turns them into the
 * records a device needs to create descriptor sets and pipeline layouts. Both builders are used in
 * the order begin, add calls, end, create. The add calls grow vectors, which may move their
 * storage, so the pointers to ranges and sets are put in the description only by end. The
 * description borrows those arrays: the builder has to stay alive and unchanged until create has
 * returned.
 */
#include "qx64/gpu/layout_builders.hpp"

namespace varne {

void DescriptorSetBuilder::begin() {
    samplerArrays.clear();
    ranges.clear();
    description = {};
    nextIndex = 0;
    open = true;
}

uint32_t DescriptorSetBuilder::addRange(uint32_t binding, RenderDescriptorRangeType type, uint32_t count) {
    RenderDescriptorRange range;
    range.type = type;
    range.count = count;
    range.binding = binding;
    ranges.push_back(range);
    // Indexes count descriptors, not ranges: after ranges of 1 and 8 descriptors the calls have
    // returned 0 and 1, and the next one returns 9.
    const uint32_t first = nextIndex;
    nextIndex += count;
    return first;
}

uint32_t DescriptorSetBuilder::addImmutableSampler(uint32_t binding, const RenderSampler *const *samplers,
                                                   uint32_t count) {
    // The pointers are copied, so the caller's array may go once the call returns; the sampler
    // objects themselves are not copied.
    samplerArrays.emplace_back(samplers, samplers + count);
    RenderDescriptorRange range;
    range.type = RenderDescriptorRangeType::SAMPLER;
    range.count = count;
    range.binding = binding;
    range.immutableSampler = samplerArrays.back().data();
    ranges.push_back(range);
    const uint32_t first = nextIndex;
    nextIndex += count;
    return first;
}

void DescriptorSetBuilder::end(bool lastRangeIsBoundless, uint32_t boundlessRangeSize) {
    description.descriptorRanges = ranges.empty() ? nullptr : ranges.data();
    description.descriptorRangesCount = static_cast<uint32_t>(ranges.size());
    description.lastRangeIsBoundless = lastRangeIsBoundless;
    description.boundlessRangeSize = boundlessRangeSize;
    open = false;
}

std::unique_ptr<RenderDescriptorSet> DescriptorSetBuilder::create(RenderDevice *device) const {
    return device->createDescriptorSet(description);
}

void PipelineLayoutBuilder::begin(bool isLocal, bool allowInputLayout) {
    description = {};
    description.isLocal = isLocal;
    description.allowInputLayout = allowInputLayout;
    pushConstantRanges.clear();
    samplerArrays.clear();
    ranges.clear();
    setDescriptions.clear();
    firstRangeOfSet.clear();
    rootDescriptors.clear();
    open = true;
}

void PipelineLayoutBuilder::addPushConstant(uint32_t binding, uint32_t set, uint32_t size,
                                            RenderShaderStageFlags stageFlags) {
    pushConstantRanges.push_back({binding, set, 0, size, stageFlags});
    description.pushConstantRangesCount++;
}

uint32_t PipelineLayoutBuilder::addDescriptorSet(const RenderDescriptorSetDesc &setDescription) {
    const uint32_t index = static_cast<uint32_t>(setDescriptions.size());
    // The ranges of all sets share one array, and only a start index is kept, since a pointer
    // could go stale as the array grows. Sets with 2, 0 and 3 ranges start at 0, 2 and 2.
    firstRangeOfSet.push_back(static_cast<uint32_t>(ranges.size()));
    setDescriptions.push_back(setDescription);
    for (uint32_t i = 0; i < setDescription.descriptorRangesCount; ++i) {
        RenderDescriptorRange range = setDescription.descriptorRanges[i];
        if (range.immutableSampler != nullptr) {
            samplerArrays.emplace_back(range.immutableSampler, range.immutableSampler + range.count);
            range.immutableSampler = samplerArrays.back().data();
        }
        ranges.push_back(range);
    }
    description.descriptorSetDescsCount++;
    return index;
}

void PipelineLayoutBuilder::end() {
    if (!pushConstantRanges.empty()) description.pushConstantRanges = pushConstantRanges.data();
    if (!setDescriptions.empty()) {
        for (size_t i = 0; i < setDescriptions.size(); ++i) {
            // Until here the copied set still points at the caller's ranges. A set without ranges
            // gets null, because its start index may equal the size of the array, which must not
            // be indexed.
            const bool hasRanges = setDescriptions[i].descriptorRangesCount > 0;
            setDescriptions[i].descriptorRanges = hasRanges ? &ranges[firstRangeOfSet[i]] : nullptr;
        }
        description.descriptorSetDescs = setDescriptions.data();
    }
    if (!rootDescriptors.empty()) {
        description.rootDescriptorDescs = rootDescriptors.data();
        description.rootDescriptorDescsCount = static_cast<uint32_t>(rootDescriptors.size());
    }
    open = false;
}

std::unique_ptr<RenderPipelineLayout> PipelineLayoutBuilder::create(RenderDevice *device) const {
    return device->createPipelineLayout(description);
}

}  // namespace varne
