#version 450
#extension GL_EXT_samplerless_texture_functions : require
// Shows one per-pixel shading buffer of the raster pipelines, chosen by visualizationMode.
// SAMPLED_1D builds the variant for the boundless texture sets, which declares the TMEM array.
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 25) uniform RaytracingParams {
    mat4 view, viewI, projection, projectionI, viewProj, prevViewProj;
    vec4 cameraU, cameraV, cameraW, viewport, resolution, ambientBaseColor, ambientNoGIColor,
        eyeLightDiffuseColor, eyeLightSpecularColor;
    vec2 pixelJitter;
    float fovRadians, nearDist, farDist, giDiffuseStrength, giBackgroundStrength, motionBlurStrength,
        tonemapExposure, tonemapWhite, tonemapBlack;
    uint diSamples, giSamples, diReproject, giReproject, binaryLockMask, maxLights, motionBlurSamples, lightsCount,
        interleavedRastersCount;
    int visualizationMode;
} RtParams;
layout(set = 0, binding = 46, rgba32f) uniform readonly image2D gShadingPosition;
layout(set = 0, binding = 47, rgba32f) uniform readonly image2D gShadingNormal;
layout(set = 0, binding = 48, rgba32f) uniform readonly image2D gShadingSpecular;
layout(set = 0, binding = 49, rgba32f) uniform readonly image2D gDiffuse;
layout(set = 0, binding = 53, rgba32f) uniform readonly image2D gReflection;
layout(set = 0, binding = 54, rgba32f) uniform readonly image2D gRefraction;
layout(set = 0, binding = 55, rgba32f) uniform readonly image2D gTransparent;
layout(set = 0, binding = 56, rgba32f) uniform readonly image2D gFlow;
#ifdef SAMPLED_1D
layout(set = 2, binding = 0) uniform utexture1D gTMEM[8192];
#endif

void main() {
    ivec2 p = ivec2(gl_FragCoord.xy);
    vec4 c = vec4(0.0);
    switch (RtParams.visualizationMode) {
    case 1: c = vec4(imageLoad(gShadingPosition, p).xyz, 1.0); break;
    case 2: c = vec4(imageLoad(gShadingNormal, p).xyz * 0.5 + 0.5, 1.0); break;
    case 3: c = vec4(imageLoad(gShadingSpecular, p).rgb, 1.0); break;
    case 4: c = vec4(imageLoad(gDiffuse, p).rgb, 1.0); break;
    case 5: c = vec4(imageLoad(gReflection, p).rgb, 1.0); break;
    case 6: c = vec4(imageLoad(gRefraction, p).rgb, 1.0); break;
    case 7: c = imageLoad(gTransparent, p); break;
    case 8: c = vec4(abs(imageLoad(gFlow, p).xy), 0.0, 1.0); break;
#ifdef SAMPLED_1D
    case 9: c = vec4(float(texelFetch(gTMEM[0], 0, 0).r), 0.0, 0.0, 1.0); break;
#endif
    default: break;
    }
    outColor = c;
}
