// A shine that sweeps diagonally across a graphic, driven by "_InputTimer": one pass every 1 / "_Speed"
// of timer. The band is "_ShineWidth" wide (a fraction of the diagonal) and adds "_ShineColor" (its alpha
// the strength) to the picture where the picture is opaque.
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
uniform float _InputTimer;    // default 0
uniform float _Speed;         // default 10
uniform float _ShineWidth;    // default 0.15
uniform vec4 _ShineColor;     // default 1 1 1 0.7
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_uv) * v_color;
    float along = (v_uv.x + v_uv.y) * 0.5;
    float centre = fract(_InputTimer * _Speed) * (1.0 + 2.0 * _ShineWidth) - _ShineWidth;
    float band = 1.0 - smoothstep(0.0, max(_ShineWidth, 1e-5), abs(along - centre));
    c.rgb = min(c.rgb + _ShineColor.rgb * (_ShineColor.a * band), vec3(1.0));
    fragColor = c;
}
#endif
