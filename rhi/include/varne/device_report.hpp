// A readable report of a device: its name line and its capability table.
#pragma once

#include <cstdio>
#include <string>

#include "varne/render_interface.hpp"

namespace varne {

// Builds the text report of a device from the description and capability records it returns. Each
// line is printed into one fixed buffer and then appended to a growing string. The yes/no lines go
// through a local lambda, and the type word comes from a switch over the enumeration. No state
// outlives a call.
inline const char *deviceTypeName(RenderDeviceType type) {
    switch (type) {
    case RenderDeviceType::INTEGRATED: return "integrated";
    case RenderDeviceType::DISCRETE: return "discrete";
    case RenderDeviceType::VIRTUAL: return "virtual";
    case RenderDeviceType::CPU: return "CPU";
    // UNKNOWN and values outside the enumeration land here, so the result is a string literal in
    // each case and never null.
    default: return "unknown";
    }
}

// "Device: <name> (<type>, vendor 0x<id>, driver 0x<version>, <MiB> MiB)" then one
// "  <capability>: <value>" line per capability.
inline std::string formatDeviceReport(const RenderDevice &device) {
    const RenderDeviceDescription &d = device.getDescription();
    const RenderDeviceCapabilities &c = device.getCapabilities();
    std::string out;
    // Reused for each line. snprintf cuts longer text at 511 characters, so a very long device
    // name shortens the first line instead of overrunning.
    char line[512];
    // The shift by 20 gives whole MiB and drops the remainder: 8589934592 bytes print as 8192.
    std::snprintf(line, sizeof line, "Device: %s (%s, vendor 0x%X, driver 0x%llX, %llu MiB)\n", d.name.c_str(),
                  deviceTypeName(d.type), d.vendor, static_cast<unsigned long long>(d.driverVersion),
                  static_cast<unsigned long long>(d.dedicatedVideoMemory >> 20));
    out += line;
    auto flag = [&](const char *name, bool value) {
        std::snprintf(line, sizeof line, "  %s: %s\n", name, value ? "yes" : "no");
        out += line;
    };
    flag("geometryShader", c.geometryShader);
    flag("raytracing", c.raytracing);
    flag("raytracingStateUpdate", c.raytracingStateUpdate);
    flag("sampleLocations", c.sampleLocations);
    flag("nativeResolve", c.nativeResolve);
    flag("programmableSamplePositions", c.programmableSamplePositions);
    flag("descriptorIndexing", c.descriptorIndexing);
    flag("scalarBlockLayout", c.scalarBlockLayout);
    flag("bufferDeviceAddress", c.bufferDeviceAddress);
    flag("samplerMirrorClampToEdge", c.samplerMirrorClampToEdge);
    flag("dualSourceBlending", c.dualSourceBlending);
    flag("presentWait", c.presentWait);
    flag("displayTiming", c.displayTiming);
    // Printed as the RenderFormat number, so B8G8R8A8_UNORM shows as 24.
    std::snprintf(line, sizeof line, "  preferredSwapChainFormat: %u\n", static_cast<unsigned>(c.preferredSwapChainFormat));
    out += line;
    flag("specializedShaders", c.specializedShaders);
    std::snprintf(line, sizeof line, "  maxTextureSize: %llu\n", static_cast<unsigned long long>(c.maxTextureSize));
    out += line;
    flag("preferHDR", c.preferHDR);
    flag("triangleFan", c.triangleFan);
    flag("dynamicDepthBias", c.dynamicDepthBias);
    flag("uma", c.uma);
    flag("gpuUploadHeap", c.gpuUploadHeap);
    return out;
}

}  // namespace varne
