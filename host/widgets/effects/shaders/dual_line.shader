// Two lines around each glyph of a text. The text's mesh modifier grows every glyph quad and hands over,
// per vertex: uv0.z the outline width and uv0.w the outer shadow width (graphic units), uv1 the glyph's
// rectangle in the font atlas (min x, min y, max x, max y), uv2 the outer line's colour, uv3.rgb the inner
// line's colour (uv3.w is -1 for a glyph stored turned in the atlas, whose offsets come turned already),
// and normal.xy the inner line's offset (graphic units).
//
// From the bottom up: the outer shadow (the outer colour at half strength, out to width + shadow width),
// the outer line (out to the width), the inner line (the inner colour, out to half the width, moved by the
// offset), and the glyph in the vertex colour.
#ifdef VERTEX
in vec3 a_position;
in vec3 a_normal;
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
flat out vec4 v_outer;
flat out vec3 v_inner;
flat out vec4 v_widths;  // outline width, outer shadow width, inner offset x, y
void main() {
    gl_Position = u_mvp * vec4(a_position, 1.0);
    v_color = a_color;
    v_uv = a_uv0.xy;
    v_pos = a_position.xy;
    v_rect = a_uv1;
    v_outer = a_uv2;
    v_inner = a_uv3.rgb;
    v_widths = vec4(a_uv0.zw, a_normal.xy);
}
#endif
#ifdef FRAGMENT
precision highp float;
in vec4 v_color;
in vec2 v_uv;
in vec2 v_pos;
flat in vec4 v_rect;
flat in vec4 v_outer;
flat in vec3 v_inner;
flat in vec4 v_widths;
uniform sampler2D _MainTex;
out vec4 fragColor;
const int kDirections = 16;
float Glyph(vec2 uv) {
    if (any(lessThan(uv, v_rect.xy)) || any(greaterThan(uv, v_rect.zw))) return 0.0;
    return texture(_MainTex, uv).a;
}
// The glyph grown by `radius` (atlas units) around uv.
float Grown(vec2 uv, float radius) {
    float a = Glyph(uv);
    for (int i = 0; i < kDirections; ++i) {
        float t = float(i) * (6.2831853 / float(kDirections));
        vec2 d = vec2(cos(t), sin(t)) * radius;
        a = max(a, max(Glyph(uv + d), Glyph(uv + d * 0.5)));
    }
    return a;
}
// `top` over `under`, both straight alpha.
vec4 Over(vec4 top, vec4 under) {
    float a = top.a + under.a * (1.0 - top.a);
    vec3 rgb = a > 0.0 ? (top.rgb * top.a + under.rgb * under.a * (1.0 - top.a)) / a : vec3(0.0);
    return vec4(rgb, a);
}
void main() {
    float perUnit = length(dFdx(v_uv)) / max(length(dFdx(v_pos)), 1e-6);
    float width = v_widths.x * perUnit;
    float shadow = v_widths.y * perUnit;
    vec2 offset = v_widths.zw * perUnit;
    vec4 c = vec4(0.0);
    if (shadow > 0.0) c = vec4(v_outer.rgb, v_outer.a * 0.5 * Grown(v_uv, width + shadow));
    c = Over(vec4(v_outer.rgb, v_outer.a * Grown(v_uv, width)), c);
    c = Over(vec4(v_inner, Grown(v_uv - offset, width * 0.5)), c);
    c = Over(vec4(v_color.rgb, Glyph(v_uv)), c);
    fragColor = vec4(c.rgb, c.a * v_color.a);
}
#endif
