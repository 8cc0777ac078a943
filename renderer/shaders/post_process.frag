#version 450
// Post-processing of a lit image: exposure tone mapping of the input. The motion-blur and
// luminance-adaptation inputs are bound but left unused by this build.
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform RaytracingParams {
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
layout(set = 0, binding = 1) uniform texture2D gInput;
layout(set = 0, binding = 4) uniform sampler gSampler;

void main() {
    vec4 c = textureLod(sampler2D(gInput, gSampler), inTexCoord, 0.0);
    vec3 exposed = c.rgb * RtParams.tonemapExposure;
    vec3 white = vec3(max(RtParams.tonemapWhite, 1e-6));
    vec3 mapped = exposed * (1.0 + exposed / (white * white)) / (1.0 + exposed);
    outColor = vec4(max(mapped - vec3(RtParams.tonemapBlack), vec3(0.0)), c.a);
}
