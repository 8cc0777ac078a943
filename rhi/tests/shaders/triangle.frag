#version 450
// Colour chosen by a specialisation constant: 1 gives green, anything else blue.
layout(constant_id = 0) const uint kColor = 0;
layout(location = 0) out vec4 outColor;
void main() {
    float chosen = float(kColor);
    outColor = vec4(0.0, chosen, 1.0 - chosen, 1.0);
}
