// Stencil masks, unmasks and mask pieces: the sprite times the vertex colour, its alpha also taken from
// "_AlphaTex" (red) for textures whose alpha is kept apart. The stencil test and write follow the
// material's stencil properties and apply only to fragments that are drawn: with "_UseUIAlphaClip" set,
// transparent ones are dropped, so the mask takes its sprite's shape instead of its rectangle.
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
uniform sampler2D _AlphaTex;    // default white
uniform float _UseUIAlphaClip;  // default 0
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_uv) * v_color;
    c.a *= texture(_AlphaTex, v_uv).r;
    if (_UseUIAlphaClip > 0.5 && c.a < 0.001) discard;
    fragColor = c;
}
#endif
