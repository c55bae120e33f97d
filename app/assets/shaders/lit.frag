#version 440
// The lit program: one part of lit gear (its shape chosen by kind) shaded in its rectangle from
// the light at the upper left, transparent outside the shape. Sizes are in logical pixels.
// Materials: 0 paint, 1 metallic, 2 brushed, 3 chrome, 4 tolex, 5 cloth.
// Shapes: 0 rounded rectangle, 1 dome, 2 domed cap, 3 hexagon (a corner pointing right),
// 4 fluted skirt turned by turn, 5 chicken-head pointer turned by turn.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;

layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float partWidth;
    float partHeight;
    float colourR;
    float colourG;
    float colourB;
    float colourA;
    float radius;
    float bevel;
    float kind;
    float gloss;
    float grain;
    float material;
    float turn;
    float pattern;
    float colour2R;
    float colour2G;
    float colour2B;
    float colour2A;
};

const vec3 toLight = normalize(vec3(-0.56, -0.83, 1.1));

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

float noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    vec2 u = f * f * (3.0 - 2.0 * f);
    return mix(mix(hash(i), hash(i + vec2(1, 0)), u.x), mix(hash(i + vec2(0, 1)), hash(i + vec2(1, 1)), u.x), u.y);
}

float roundedBox(vec2 p, vec2 halfSize, float r) {
    vec2 q = abs(p) - halfSize + vec2(r);
    return min(max(q.x, q.y), 0.0) + length(max(q, 0.0)) - r;
}

// A hexagon of circumradius r with corners at 0°, 60° … (flat top and bottom).
float hexagon(vec2 p, float r) {
    const vec3 k = vec3(-0.866025404, 0.5, 0.577350269);
    p = abs(p.yx);
    float inner = r * 0.866025404;
    p -= 2.0 * min(dot(k.xy, p), 0.0) * k.xy;
    p -= vec2(clamp(p.x, -k.z * inner, k.z * inner), inner);
    return length(p) * sign(p.y);
}

float segmentCapsule(vec2 p, vec2 a, vec2 b, float ra, float rb) {
    vec2 pa = p - a;
    vec2 ba = b - a;
    float h = clamp(dot(pa, ba) / dot(ba, ba), 0.0, 1.0);
    return length(pa - ba * h) - mix(ra, rb, h);
}

// Signed distance to the part's edge (negative inside), in pixels.
float shape(vec2 p, vec2 halfSize, float r0, float k) {
    if (k < 0.5) return roundedBox(p, halfSize, min(radius, r0));
    if (k < 2.5) return length(p) - r0;
    if (k < 3.5) return hexagon(p, r0);
    if (k < 4.5) {
        float a = atan(p.y, p.x) - turn;
        return length(p) - r0 * (1.0 - 0.035 * (0.5 + 0.5 * cos(a * 24.0)));
    }
    if (k < 5.5) {
        vec2 d = vec2(cos(turn), sin(turn));
        return min(segmentCapsule(p, -0.48 * r0 * d, 0.9 * r0 * d, 0.3 * r0, 0.07 * r0),
                   length(p + 0.48 * r0 * d) - 0.3 * r0);
    }
    return roundedBox(p, halfSize, min(radius, r0));
}

void main() {
    vec2 size = vec2(partWidth, partHeight);
    vec2 halfSize = size * 0.5;
    vec2 p = qt_TexCoord0 * size - halfSize;
    float r0 = min(halfSize.x, halfSize.y);
    float d = shape(p, halfSize, r0, kind);
    float coverage = clamp(0.5 - d, 0.0, 1.0);
    if (coverage <= 0.0) {
        fragColor = vec4(0.0);
        return;
    }

    // The surface's slope: the gradient of the distance, tilted over the bevel; round parts bulge.
    vec2 e = vec2(0.5, 0.0);
    vec2 grad = vec2(shape(p + e.xy, halfSize, r0, kind) - shape(p - e.xy, halfSize, r0, kind),
                     shape(p + e.yx, halfSize, r0, kind) - shape(p - e.yx, halfSize, r0, kind));
    vec2 outward = length(grad) > 0.0 ? normalize(grad) : vec2(0.0);
    float inside = -d;
    float b = abs(bevel);
    float rim = b > 0.0 ? 1.0 - clamp(inside / b, 0.0, 1.0) : 0.0;
    float tilt = rim * (bevel < 0.0 ? -1.2 : 1.2);
    vec2 slope = outward * tilt;
    if (kind > 0.5 && kind < 2.5) slope += p / r0 * (kind > 1.5 ? 0.9 : 0.35);
    vec3 n = normalize(vec3(slope, 1.0));

    vec3 base = vec3(colourR, colourG, colourB);
    vec3 second = vec3(colour2R, colour2G, colour2B);
    vec3 view = vec3(0.0, 0.0, 1.0);
    float diffuse = max(dot(n, toLight), 0.0);
    float shine = pow(max(dot(n, normalize(toLight + view)), 0.0), mix(6.0, 90.0, gloss));
    float m = material;
    float grainy = (noise(p * 0.9) - 0.5) * grain;
    vec3 colour;
    if (m < 0.5) {                          // paint
        colour = base * (0.45 + 0.7 * diffuse) + vec3(shine * gloss * 0.6);
    } else if (m < 1.5) {                   // metallic paint: flakes under a clear coat
        float flake = (hash(floor(p * 1.5)) - 0.5) * 0.12;
        colour = base * (0.4 + 0.75 * diffuse + flake) + mix(base, vec3(1.0), 0.5) * shine * gloss;
    } else if (m < 2.5) {                   // brushed metal: fine streaks, round parts in rings
        float along = kind > 0.5 && kind < 5.5 ? length(p) * 6.0 : p.y * 3.0 + noise(vec2(p.x * 0.05, p.y * 3.0)) * 2.0;
        float streak = (noise(vec2(along, along * 0.37)) - 0.5) * 0.16;
        colour = base * (0.5 + 0.6 * diffuse + streak) + vec3(shine * gloss * 0.8);
    } else if (m < 3.5) {                   // chrome: a bright sky above, a dark floor below
        float sky = smoothstep(-0.35, 0.25, -n.y - 0.3 * n.x);
        colour = mix(base * 0.28, mix(base, vec3(1.0), 0.6), sky) + vec3(shine * 1.2);
    } else if (m < 4.5) {                   // tolex: a pebbled vinyl
        float pebble = noise(p * 0.7) * 0.5 + noise(p * 1.9) * 0.5;
        colour = base * (0.5 + 0.55 * diffuse) * (0.82 + 0.3 * pebble) + vec3(shine * gloss * 0.25);
    } else {                                // cloth: threads of the two colours woven by pattern
        vec2 cell = floor(p / 3.0);
        float over = mod(cell.x + cell.y, 2.0);
        if (pattern > 0.5 && pattern < 1.5) over = mod(floor(cell.x / 2.0) + floor(cell.y / 2.0), 2.0);
        if (pattern > 1.5 && pattern < 2.5) over = mod(cell.y, 3.0) < 1.0 ? 1.0 : 0.0;
        if (pattern > 2.5 && pattern < 3.5) over = mod(cell.x + cell.y, 2.0) * 0.5 + 0.5;
        if (pattern > 3.5) over = mod(abs(cell.x) + abs(mod(cell.y, 8.0) - 4.0), 4.0) < 1.0 ? 1.0 : 0.0;
        vec3 thread = mix(base, second, over * colour2A);
        float fibre = 0.85 + 0.3 * noise(p * 2.3);
        colour = thread * fibre * (0.55 + 0.5 * diffuse);
    }
    colour += base * grainy;
    colour = clamp(colour, 0.0, 1.0);

    float alpha = colourA * coverage * qt_Opacity;
    fragColor = vec4(colour * alpha, alpha);
}
