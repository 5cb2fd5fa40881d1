// A spotlight: the element's colour everywhere except inside the circle at "_Center" (xy, a fraction of
// the element) with radius "_Radius" (a fraction of the element's width), whose rim fades over "_Feather".
// The element is square, so fractions measure alike in x and y.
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
uniform vec4 _Center;   // default 0.5 0.5 0 0
uniform float _Radius;  // default 0
uniform float _Feather; // default 0.002
out vec4 fragColor;
void main() {
    float d = distance(v_uv, _Center.xy);
    float outside = smoothstep(_Radius, _Radius + max(_Feather, 1e-5), d);
    fragColor = vec4(v_color.rgb, v_color.a * outside);
}
#endif
