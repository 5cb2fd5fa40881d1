// Emoji text: glyphs as the font draws them, and the quads that carry an emoji cell in uv1 drawn from the
// emoji atlas instead.
#ifdef VERTEX
in vec3 a_position;
in vec4 a_color;
in vec4 a_uv0;
in vec4 a_uv1;
uniform mat4 u_mvp;
out vec4 v_color;
out vec2 v_uv;
out vec2 v_cell;
void main() {
    gl_Position = u_mvp * vec4(a_position, 1.0);
    v_color = a_color;
    v_uv = a_uv0.xy;
    v_cell = a_uv1.xy;
}
#endif
#ifdef FRAGMENT
precision mediump float;
in vec4 v_color;
in vec2 v_uv;
in vec2 v_cell;
uniform sampler2D _MainTex;
uniform sampler2D _EmojiTex;
out vec4 fragColor;
void main() {
    if (v_cell.x > 0.0 || v_cell.y > 0.0) {
        vec4 emoji = texture(_EmojiTex, v_cell);  // cells count v up, as textures do
        fragColor = vec4(emoji.rgb, emoji.a * v_color.a);
    } else {
        fragColor = vec4(v_color.rgb, v_color.a * texture(_MainTex, v_uv).a);
    }
}
#endif
