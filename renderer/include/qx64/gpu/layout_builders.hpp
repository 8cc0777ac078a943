// Builders of descriptor-set and pipeline-layout descriptions. A description of the hardware
// interface is made of arrays that point into each other; the builders keep private copies of
// every array, so a finished description refers only to storage that the builder owns. It stays
// valid until the builder is changed or destroyed.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <vector>

#include "varne/render_interface.hpp"

namespace varne {

class DescriptorSetBuilder {
public:
    DescriptorSetBuilder() = default;
    virtual ~DescriptorSetBuilder() = default;
    DescriptorSetBuilder(const DescriptorSetBuilder &) = delete;
    DescriptorSetBuilder &operator=(const DescriptorSetBuilder &) = delete;

    void begin();
    // Appends a range and returns the descriptor index of its first descriptor (the running sum
    // of the counts of the ranges added before).
    uint32_t addRange(uint32_t binding, RenderDescriptorRangeType type, uint32_t count);
    // Appends a sampler range fixed into the layout. The sampler pointers are copied, so the
    // caller's array may be temporary.
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler *const *samplers, uint32_t count);
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0);
    std::unique_ptr<RenderDescriptorSet> create(RenderDevice *device) const;

    std::list<std::vector<const RenderSampler *>> samplerArrays;
    std::vector<RenderDescriptorRange> ranges;
    RenderDescriptorSetDesc description;
    bool open = false;
    uint32_t nextIndex = 0;
};

class PipelineLayoutBuilder {
public:
    PipelineLayoutBuilder() = default;
    PipelineLayoutBuilder(const PipelineLayoutBuilder &) = delete;
    PipelineLayoutBuilder &operator=(const PipelineLayoutBuilder &) = delete;

    void begin(bool isLocal = false, bool allowInputLayout = false);
    // Every range starts at offset 0; it is named by its index when constants are pushed.
    void addPushConstant(uint32_t binding, uint32_t set, uint32_t size, RenderShaderStageFlags stageFlags);
    // Copies the set's ranges and immutable samplers; returns the set's number in shaders.
    uint32_t addDescriptorSet(const RenderDescriptorSetDesc &setDescription);
    uint32_t addDescriptorSet(const DescriptorSetBuilder &set) { return addDescriptorSet(set.description); }
    // Points the description at the builder's arrays (they may have moved while growing).
    void end();
    // Each call makes a new, independent layout with the same content.
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice *device) const;

    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::list<std::vector<const RenderSampler *>> samplerArrays;
    std::vector<RenderDescriptorRange> ranges;
    std::vector<RenderDescriptorSetDesc> setDescriptions;
    std::vector<uint32_t> firstRangeOfSet;
    std::vector<RenderRootDescriptorDesc> rootDescriptors;
    RenderPipelineLayoutDesc description;
    bool open = false;
};

}  // namespace varne
