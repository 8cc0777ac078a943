/*
 * Builds root signatures and pipeline states from the renderer's descriptions. A
 * D3D12PipelineLayout turns its description into a root signature and remembers which root index
 * belongs to which set; pipeline creation then combines that signature with shader bytecode.
 * Errors don't produce null objects: a layout may have a null rootSignature and a pipeline a null
 * state, so users must check these. The layout has to be created before the pipelines that use it.
 */
#include <cstdio>
#include <cstring>
#include <string>

#include "varne/d3d12/d3d12_backend.hpp"

namespace varne {

// ---------------------------------------------------------------------------------------------
// Pipeline layouts (root signatures)
// ---------------------------------------------------------------------------------------------

D3D12PipelineLayout::D3D12PipelineLayout(D3D12Device *device, const RenderPipelineLayoutDesc &desc) : device(device) {
    // The ranges are copied, so the layout doesn't depend on the caller's array after the
    // constructor returns.
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; ++i) pushConstantRanges.push_back(desc.pushConstantRanges[i]);
    d3d12::RootSignatureLayout layout;
    d3d12::buildRootSignatureLayout(
        desc,
        [](const RenderSampler *sampler) {
            d3d12::ImmutableSampler out;
            if (const auto *s = static_cast<const D3D12Sampler *>(sampler)) {
                out.desc = s->samplerDesc;
                out.borderColor = s->borderColor;
                out.visibility = s->shaderVisibility;
            }
            return out;
        },
        layout);
    // These tables map a descriptor set or root descriptor to its root parameter index. They are
    // stored before the native signature is made, so they are filled even if that fails.
    setViewRootIndices = layout.setViewRootIndices;
    setSamplerRootIndices = layout.setSamplerRootIndices;
    rootDescriptorRootIndices = layout.rootDescriptorRootIndices;
    setCount = desc.descriptorSetDescsCount;
    rootCount = static_cast<uint32_t>(layout.parameters.size());

    D3D12_ROOT_SIGNATURE_DESC native{};
    native.NumParameters = rootCount;
    // native only points into layout's vectors, so layout must stay alive and unchanged until
    // serialisation is done.
    native.pParameters = layout.parameters.empty() ? nullptr : layout.parameters.data();
    native.NumStaticSamplers = static_cast<UINT>(layout.staticSamplers.size());
    native.pStaticSamplers = layout.staticSamplers.empty() ? nullptr : layout.staticSamplers.data();
    // The two flag fields have different types, so the bits are copied; the assertion stops the
    // build if their sizes ever differ.
    static_assert(sizeof(native.Flags) == sizeof(layout.flags));
    std::memcpy(&native.Flags, &layout.flags, sizeof(layout.flags));
    ID3DBlob *blob = nullptr;
    ID3DBlob *error = nullptr;
    const HRESULT hr = D3D12SerializeRootSignature(&native, D3D_ROOT_SIGNATURE_VERSION_1_0, &blob, &error);
    if (FAILED(hr)) {
        // The message is built with the blob's explicit size, so it doesn't rely on a terminating
        // zero. If no blob came back, a fixed text is used.
        const std::string text = error != nullptr ? std::string(static_cast<const char *>(error->GetBufferPointer()),
                                                                error->GetBufferSize())
                                                  : std::string("root signature serialisation failed");
        std::fprintf(stderr, "%s\n", text.c_str());
        d3d12::release(error);
        d3d12::release(blob);
        return;
    }
    // Released on the success path as well, because the serialiser may return a message blob along
    // with a good result.
    d3d12::release(error);
    const HRESULT created = device->d3d->CreateRootSignature(0, blob->GetBufferPointer(), blob->GetBufferSize(),
                                                             IID_ID3D12RootSignature,
                                                             reinterpret_cast<void **>(&rootSignature));
    // The serialised bytes are needed only while the root signature is created, so the blob goes
    // before the result is checked.
    d3d12::release(blob);
    if (FAILED(created)) {
        std::fprintf(stderr, "CreateRootSignature failed with error code 0x%lX.\n", d3d12::code(created));
        rootSignature = nullptr;
    }
}

D3D12PipelineLayout::~D3D12PipelineLayout() { d3d12::release(rootSignature); }

// ---------------------------------------------------------------------------------------------
// Pipelines
// ---------------------------------------------------------------------------------------------

D3D12Pipeline::~D3D12Pipeline() { d3d12::release(state); }

// Does nothing for a pipeline whose creation failed. SetName takes no length, hence the added zero
// at the end.
void D3D12Pipeline::setName(const std::string &name) const {
    if (state == nullptr) return;
    std::vector<WCHAR> wide(name.begin(), name.end());
    wide.push_back(0);
    state->SetName(wide.data());
}

namespace {

// Gives a view of the shader's bytes without copying them, so the shader must live until the
// pipeline has been created. A missing or empty shader becomes length 0, which the callers test
// for.
D3D12_SHADER_BYTECODE bytesOf(const RenderShader *shader) {
    const auto *s = static_cast<const D3D12Shader *>(shader);
    if (s == nullptr || s->code.empty()) return {nullptr, 0};
    return {s->code.data(), s->code.size()};
}

}  // namespace

// vkd3d reads DXBC only and this project ships no DXIL, so pipeline creation on this platform
// fails in the driver; the object is still returned without a state, as after any failure.
std::unique_ptr<RenderPipeline> D3D12Device::createComputePipeline(const RenderComputePipelineDesc &desc) {
    auto pipeline = std::make_unique<D3D12Pipeline>(this, D3D12Pipeline::Type::Compute);
    const auto *layout = static_cast<const D3D12PipelineLayout *>(desc.pipelineLayout);
    const D3D12_SHADER_BYTECODE code = bytesOf(desc.computeShader);
    // Without a root signature or bytecode the driver isn't asked at all, and the pipeline is
    // returned with no state.
    if (layout == nullptr || layout->rootSignature == nullptr || code.BytecodeLength == 0) return pipeline;
    D3D12_COMPUTE_PIPELINE_STATE_DESC native{};
    native.pRootSignature = layout->rootSignature;
    native.CS = code;
    if (FAILED(d3d->CreateComputePipelineState(&native, IID_ID3D12PipelineState,
                                               reinterpret_cast<void **>(&pipeline->state))))
        pipeline->state = nullptr;
    return pipeline;
}

std::unique_ptr<RenderPipeline> D3D12Device::createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) {
    auto pipeline = std::make_unique<D3D12Pipeline>(this, D3D12Pipeline::Type::Graphics);
    const auto *layout = static_cast<const D3D12PipelineLayout *>(desc.pipelineLayout);
    d3d12::GraphicsPipelineState state =
        d3d12::translateGraphicsPipeline(desc, layout != nullptr ? layout->rootSignature : nullptr, bytesOf);
    // D3D12 sets vertex strides, primitive topology and the stencil reference on the command list
    // and not in the pipeline state. They are kept here for that use and are filled in even if
    // creation fails below.
    for (uint32_t i = 0; i < desc.inputSlotsCount; ++i) pipeline->inputSlots.push_back(desc.inputSlots[i]);
    pipeline->topology = state.topology;
    pipeline->stencilReference = state.stencilReference;
    // A vertex shader is the only stage that must be present; a pipeline without a pixel shader,
    // such as a depth-only one, may go on.
    if (!state.valid || state.desc.pRootSignature == nullptr || state.desc.VS.BytecodeLength == 0) return pipeline;
    if (FAILED(d3d->CreateGraphicsPipelineState(&state.desc, IID_ID3D12PipelineState,
                                                reinterpret_cast<void **>(&pipeline->state))))
        pipeline->state = nullptr;
    return pipeline;
}

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc &,
                                                                      const RenderPipeline *) {
    // No state objects in this platform's Direct3D 12.
    return std::make_unique<D3D12Pipeline>(this, D3D12Pipeline::Type::Raytracing);
}

}  // namespace varne
