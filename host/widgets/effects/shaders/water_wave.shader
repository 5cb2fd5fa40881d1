// Ripples over a camera's finished image (its main texture). Each of the 20 centres in "_center" (xy: a
// fraction of the screen, z: age in seconds) sends out a ring that grows at "_waveSpeed" screens a second
// and is "_waveWidth" wide; inside the ring the image is displaced along the ring's radius by a wave of
// amplitude "_A" and frequency "_w2" whose phase runs with "_t", dying out with age at the rate "_w1".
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
uniform vec4 _center[20];
uniform float _A;          // default 0.08
uniform float _w1;         // default 2
uniform float _w2;         // default 30
uniform float _t;          // default 0
uniform float _waveSpeed;  // default 0.3
uniform float _waveWidth;  // default 0.2
out vec4 fragColor;
void main() {
    vec2 size = vec2(textureSize(_MainTex, 0));
    vec2 aspect = vec2(size.x / max(size.y, 1.0), 1.0);  // rings stay round on a wide screen
    vec2 shift = vec2(0.0);
    for (int i = 0; i < 20; ++i) {
        vec4 c = _center[i];
        vec2 d = (v_uv - c.xy) * aspect;
        float dist = length(d);
        float x = dist - _waveSpeed * c.z;  // distance from the ring's middle
        if (dist < 1e-4 || abs(x) >= _waveWidth) continue;
        float envelope = (1.0 - abs(x) / _waveWidth) * exp(-_w1 * c.z);
        shift += (d / dist) / aspect * (_A * envelope * sin(_w2 * x - _t * 6.2831853));
    }
    fragColor = texture(_MainTex, clamp(v_uv + shift, vec2(0.0), vec2(1.0))) * v_color;
}
#endif
