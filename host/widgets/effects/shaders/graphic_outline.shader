// An outlined graphic, the stroke inside the shape: texels of the picture within "_OutlineWidth" texels
// of its edge (where its alpha falls away, or the texture ends) take "_OutlineColor".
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
uniform vec4 _OutlineColor;   // default 0 0 0 1
uniform float _OutlineWidth;  // default 2
out vec4 fragColor;
const int kDirections = 16;
// Alpha of the picture; nothing beyond the texture.
float AlphaAt(vec2 uv) {
    if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) return 0.0;
    return texture(_MainTex, uv).a;
}
void main() {
    vec2 texel = _OutlineWidth / vec2(textureSize(_MainTex, 0));
    vec4 c = texture(_MainTex, v_uv);
    float a = AlphaAt(v_uv);
    float least = a;
    for (int i = 0; i < kDirections; ++i) {
        float t = float(i) * (6.2831853 / float(kDirections));
        vec2 d = vec2(cos(t), sin(t)) * texel;
        least = min(least, min(AlphaAt(v_uv + d), AlphaAt(v_uv + d * 0.5)));
    }
    float stroke = (1.0 - least) * _OutlineColor.a;
    fragColor = vec4(mix(c.rgb * v_color.rgb, _OutlineColor.rgb, stroke), a * v_color.a);
}
#endif
