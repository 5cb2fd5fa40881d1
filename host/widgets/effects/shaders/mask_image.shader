// An image masked by a texture: the picture's alpha is multiplied by the alpha of "_MaskTex" at the same
// texture coordinates (no mask: the picture as it is).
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
uniform sampler2D _MaskTex;  // default white
out vec4 fragColor;
void main() {
    vec4 c = texture(_MainTex, v_uv) * v_color;
    c.a *= texture(_MaskTex, v_uv).a;
    fragColor = c;
}
#endif
