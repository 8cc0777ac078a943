#version 450
// Combines the shading buffers of ray-traced lighting into one colour: diffuse lit by the direct
// and indirect light, then reflection and refraction added and the transparent layer over it.
layout(location = 0) in vec2 inTexCoord;
layout(location = 0) out vec4 outColor;
layout(set = 0, binding = 0) uniform sampler gSampler;
layout(set = 0, binding = 2) uniform texture2D gDiffuse;
layout(set = 0, binding = 3) uniform texture2D gDirectLight;
layout(set = 0, binding = 4) uniform texture2D gIndirectLight;
layout(set = 0, binding = 5) uniform texture2D gReflection;
layout(set = 0, binding = 6) uniform texture2D gRefraction;
layout(set = 0, binding = 7) uniform texture2D gTransparent;

vec4 fetch(texture2D t) { return textureLod(sampler2D(t, gSampler), inTexCoord, 0.0); }

void main() {
    vec4 diffuse = fetch(gDiffuse);
    vec3 light = fetch(gDirectLight).rgb + fetch(gIndirectLight).rgb;
    vec3 color = diffuse.rgb * light + fetch(gReflection).rgb + fetch(gRefraction).rgb;
    vec4 transparent = fetch(gTransparent);
    outColor = vec4(mix(color, transparent.rgb, transparent.a), diffuse.a);
}
