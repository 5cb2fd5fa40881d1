// One outline around each glyph of a text. The text's mesh modifier grows every glyph quad by the outline
// width and hands over, per vertex: uv1.xy and uv2.xy the glyph's rectangle in the font atlas (nothing
// outside it belongs to the glyph), uv3.xy the outline's red and green, tangent.zw its blue and alpha, and
// normal.z the width in the graphic's units. The glyph keeps the vertex colour; the outline lies under it.
#ifdef VERTEX
in vec3 a_position;
in vec3 a_normal;
in vec4 a_tangent;
in vec4 a_color;
in vec4 a_uv0;
in vec4 a_uv1;
in vec4 a_uv2;
in vec4 a_uv3;
uniform mat4 u_mvp;
out vec4 v_color;
out vec2 v_uv;
out vec2 v_pos;
flat out vec4 v_rect;
flat out vec4 v_outline;
flat out float v_width;
void main() {
    gl_Position = u_mvp * vec4(a_position, 1.0);
    v_color = a_color;
    v_uv = a_uv0.xy;
    v_pos = a_position.xy;
    v_rect = vec4(a_uv1.xy, a_uv2.xy);
    v_outline = vec4(a_uv3.xy, a_tangent.zw);
    v_width = a_normal.z;
}
#endif
#ifdef FRAGMENT
precision highp float;
in vec4 v_color;
in vec2 v_uv;
in vec2 v_pos;
flat in vec4 v_rect;
flat in vec4 v_outline;
flat in float v_width;
uniform sampler2D _MainTex;
out vec4 fragColor;
const int kDirections = 16;
float Glyph(vec2 uv) {
    if (any(lessThan(uv, v_rect.xy)) || any(greaterThan(uv, v_rect.zw))) return 0.0;
    return texture(_MainTex, uv).a;
}
void main() {
    // Atlas units per graphic unit, from how both change across the pixel.
    float perUnit = length(dFdx(v_uv)) / max(length(dFdx(v_pos)), 1e-6);
    float radius = v_width * perUnit;
    float g = Glyph(v_uv);
    float ring = g;
    for (int i = 0; i < kDirections; ++i) {
        float t = float(i) * (6.2831853 / float(kDirections));
        vec2 d = vec2(cos(t), sin(t)) * radius;
        ring = max(ring, max(Glyph(v_uv + d), Glyph(v_uv + d * 0.5)));
    }
    float ga = g * v_color.a;
    float oa = ring * v_outline.a * (1.0 - ga);
    float a = ga + oa;
    vec3 rgb = a > 0.0 ? (v_color.rgb * ga + v_outline.rgb * oa) / a : vec3(0.0);
    fragColor = vec4(rgb, a);
}
#endif
