#version 440
// The glass program: the backdrop captured behind a pane, bent toward the inside near the rim,
// blurred (Gaussian, sigma in pixels) and saturated (1.5 on Rec. 709 luma), clipped to the pane's
// rounded rectangle. Sizes and positions are in device pixels.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 origin;       // the pane's top left inside the capture
    vec2 paneSize;
    float corner;      // the top-left corner radius
    float bend;        // the width of the bending rim
    float bendSoft;    // how far the rim pulls the backdrop in
    vec2 captureSize;
    float sigma;
};
layout(binding = 1) uniform sampler2D source;

// Signed distance to the rounded rectangle's edge, negative inside.
float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

void main() {
    vec2 p = qt_TexCoord0 * paneSize;
    vec2 halfSize = paneSize * 0.5;
    float r = min(corner, min(halfSize.x, halfSize.y));
    vec2 centred = p - halfSize;
    float d = roundedBox(centred, halfSize, r);

    // Near the rim the backdrop is pulled in from further inside, as through a lens edge.
    float inside = clamp(-d / max(bend, 1.0), 0.0, 1.0);
#ifdef PLAIN_BLUR
    // Built without the bend: the blur and saturation that stand in for the glass program.
    float pull = 0.0;
#else
    float pull = (1.0 - inside) * (1.0 - inside) * bendSoft;
#endif
    vec2 toCentre = length(centred) > 0.0 ? -normalize(centred) : vec2(0.0);
    vec2 at = origin + p + toCentre * pull;

    // A 9 × 9 Gaussian over ±2 sigma; linear filtering fills between the taps.
    vec2 texel = 1.0 / captureSize;
    float step = sigma * 0.5;
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int i = -4; i <= 4; ++i) {
        for (int j = -4; j <= 4; ++j) {
            vec2 offset = vec2(float(i), float(j)) * step;
            float w = exp(-dot(offset, offset) / (2.0 * sigma * sigma));
            sum += texture(source, (at + offset) * texel) * w;
            weights += w;
        }
    }
    vec4 c = sum / weights;

    mat3 vivid = mat3(1.3937, -0.1063, -0.1063,
                      -0.3576, 1.1424, -0.3576,
                      -0.0361, -0.0361, 1.4639);
    vec3 rgb = clamp(vivid * c.rgb, 0.0, c.a);

    float coverage = clamp(0.5 - d, 0.0, 1.0);
    fragColor = vec4(rgb, c.a) * coverage * qt_Opacity;
}
