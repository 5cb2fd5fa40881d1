// A progress bar cut at a fraction of its texture: texels right of "_Range" (0 to 1 across the texture)
// are not drawn, so a 9-sliced bar keeps both end caps at their size while it fills.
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
uniform float _Range;  // default 1
out vec4 fragColor;
void main() {
    if (v_uv.x > _Range) discard;
    fragColor = texture(_MainTex, v_uv) * v_color;
}
#endif
