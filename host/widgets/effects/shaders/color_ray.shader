// A beam along its element (texture x from 0 at the start to 1 at the end), the sprite times the vertex
// colour with a soft core across its width. It is drawn up to "_Progress" with a bright, soft head; its
// brightness flickers along the beam with "_RandIndex"; and as "_DissoveAlphaClip" rises from 0 to 1 it
// dissolves: texels whose noise lies below it are not drawn.
#ifdef VERTEX
in vec3 a_position;
in vec4 a_color;
in vec4 a_uv0;
uniform mat4 u_mvp;
out vec4 v_color;
out vec2 v_uv;
void main() {
    gl_Position = u_mvp * vec4(a_position, 1.0);
    v_color = a_color;
    v_uv = a_uv0.xy;
}
#endif
#ifdef FRAGMENT
precision highp float;
in vec4 v_color;
in vec2 v_uv;
uniform sampler2D _MainTex;
uniform float _Progress;          // default 1
uniform float _RandIndex;         // default 0
uniform float _DissoveAlphaClip;  // default 0
out vec4 fragColor;
float Hash(vec2 p) {
    return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}
// Smooth value noise in 0..1.
float Noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(Hash(i), Hash(i + vec2(1.0, 0.0)), f.x), mix(Hash(i + vec2(0.0, 1.0)), Hash(i + vec2(1.0)), f.x),
               f.y);
}
void main() {
    const float head = 0.04;
    if (v_uv.x > _Progress) discard;
    if (Noise(v_uv * vec2(24.0, 4.0) + vec2(_RandIndex * 13.0, 0.0)) < _DissoveAlphaClip) discard;
    vec4 c = texture(_MainTex, v_uv) * v_color;
    float core = 1.0 - smoothstep(0.0, 0.5, abs(v_uv.y - 0.5));
    float flicker = 0.75 + 0.5 * Noise(vec2(v_uv.x * 12.0 + _RandIndex * 31.0, 0.5));
    float glow = smoothstep(_Progress - head, _Progress, v_uv.x);
    c.rgb = min(c.rgb * flicker + vec3(glow * 0.6), vec3(1.0));
    c.a *= core * (1.0 - 0.7 * smoothstep(_Progress - head * 0.5, _Progress, v_uv.x));
    fragColor = c;
}
#endif
