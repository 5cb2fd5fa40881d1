// A scratch card's cover, drawn from the surface texture "_SurfTex" (the host's private copy of the cover)
// rather than the image's own: pixels the host clears there let what lies beneath show through.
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
uniform sampler2D _SurfTex;  // default white
out vec4 fragColor;
void main() {
    fragColor = texture(_SurfTex, v_uv) * v_color;
}
#endif
