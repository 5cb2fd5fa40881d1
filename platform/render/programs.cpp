/*
 * Keeps shader program texts by name in a process-wide registry and turns them into linked GL
 * programs. Building compiles one text twice, once per stage, links the result and records what
 * its uniforms need. ProgramCache builds on first use and picks a shader's own text, then the text
 * under its name, then the default. The registry holds text alone, while a cache holds GL objects
 * and belongs to one context, so revision numbers tell a cache when its program is out of date.
 * Building needs a current context; registering does not.
 */
#include "platform/render/programs.h"

#include <utility>

#include "platform/core/log.h"
#include "platform/render/context.h"
#include "platform/render/render.h"
#include "platform/ui/resources.h"

namespace platform::render {
namespace {

// GLSL wants "#version" ahead of everything else, so the prologue goes in front of the text, and
// its define selects the stage.
constexpr std::string_view kVertexPrologue = "#version 300 es\n#define VERTEX 1\n";
constexpr std::string_view kFragmentPrologue = "#version 300 es\n#define FRAGMENT 1\n";
constexpr std::string_view kDefaultFontShader = "UI/Default Font";

// The vertex stage both built-in programs share.
#define CORVIX_UI_VERTEX_STAGE                           \
    "#ifdef VERTEX\n"                                    \
    "in vec3 a_position;\n"                              \
    "in vec4 a_color;\n"                                 \
    "in vec4 a_uv0;\n"                                   \
    "uniform mat4 u_mvp;\n"                              \
    "out vec4 v_color;\n"                                \
    "out vec2 v_uv;\n"                                   \
    "void main() {\n"                                    \
    "    gl_Position = u_mvp * vec4(a_position, 1.0);\n" \
    "    v_color = a_color;\n"                           \
    "    v_uv = a_uv0.xy;\n"                             \
    "}\n"                                                \
    "#endif\n"

// With the clip switched on, a nearly transparent fragment is discarded, so it writes neither
// colour nor stencil.
constexpr std::string_view kDefaultProgram = CORVIX_UI_VERTEX_STAGE
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in vec4 v_color;\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D _MainTex;\n"
    "uniform float _UseUIAlphaClip;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    vec4 c = texture(_MainTex, v_uv) * v_color;\n"
    "    if (_UseUIAlphaClip > 0.5 && c.a < 0.001) discard;\n"
    "    fragColor = c;\n"
    "}\n"
    "#endif\n";

// Takes only alpha from the texture, so the atlas's colour channels have no effect on the glyphs.
constexpr std::string_view kDefaultFontProgram = CORVIX_UI_VERTEX_STAGE
    "#ifdef FRAGMENT\n"
    "precision mediump float;\n"
    "in vec4 v_color;\n"
    "in vec2 v_uv;\n"
    "uniform sampler2D _MainTex;\n"
    "out vec4 fragColor;\n"
    "void main() {\n"
    "    fragColor = vec4(v_color.rgb, v_color.a * texture(_MainTex, v_uv).a);\n"
    "}\n"
    "#endif\n";

#undef CORVIX_UI_VERTEX_STAGE

// Built on first call, so registering works even during static initialisation. The transparent
// comparator allows lookup by string_view without making a string.
std::map<std::string, ProgramText, std::less<>>& Registry() {
    static std::map<std::string, ProgramText, std::less<>> registry = [] {
        std::map<std::string, ProgramText, std::less<>> r;
        // Revision 1 differs from the 0 of a fresh cache entry, which is what makes the first
        // lookup build.
        r[std::string(kDefaultShader)] = {std::string(kDefaultProgram), 1};
        r[std::string(kDefaultFontShader)] = {std::string(kDefaultFontProgram), 1};
        return r;
    }();
    return registry;
}

std::string InfoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram) {
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    } else {
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    }
    // GL's length includes the terminating zero, which the loop at the end trims off along with
    // trailing newlines.
    std::string log(std::size_t(length > 0 ? length : 0), '\0');
    if (length > 0) {
        if (isProgram) {
            glGetProgramInfoLog(object, length, nullptr, log.data());
        } else {
            glGetShaderInfoLog(object, length, nullptr, log.data());
        }
    }
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
    return log;
}

// Returns an empty owner on failure and fills `error`; on success `error` is left alone.
GlShader Compile(GLenum stage, std::string_view prologue, std::string_view source, std::string& error) {
    GlShader shader(glCreateShader(stage));
    const GLchar* parts[] = {prologue.data(), source.data()};
    // Explicit lengths are needed because a string_view need not end in a zero.
    const GLint lengths[] = {GLint(prologue.size()), GLint(source.size())};
    glShaderSource(shader.Get(), 2, parts, lengths);
    glCompileShader(shader.Get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.Get(), GL_COMPILE_STATUS, &ok);
    if (ok == GL_TRUE) return shader;
    error = std::string(stage == GL_VERTEX_SHADER ? "vertex" : "fragment") +
            " stage: " + InfoLog(shader.Get(), false);
    return {};
}

// The order must match the Attribute enum, since BuildProgram binds each name to its index here.
constexpr const char* kAttributeNames[kAttributeCount] = {"a_position", "a_normal", "a_tangent", "a_color",
                                                          "a_uv0",      "a_uv1",    "a_uv2",     "a_uv3"};

// Sorts the active uniforms: u_mvp and _MainTex get fields of their own, the rest go into the
// list. Sampler units are set here once, as they are part of the program's state.
void ReadUniforms(Program& p) {
    GLint count = 0, longest = 0;
    glGetProgramiv(p.program.Get(), GL_ACTIVE_UNIFORMS, &count);
    glGetProgramiv(p.program.Get(), GL_ACTIVE_UNIFORM_MAX_LENGTH, &longest);
    std::string name(std::size_t(longest > 0 ? longest : 1), '\0');
    GLint nextUnit = 1;  // unit 0 is the graphic's own texture
    glUseProgram(p.program.Get());
    for (GLint i = 0; i < count; ++i) {
        GLsizei length = 0;
        Program::Uniform u;
        glGetActiveUniform(p.program.Get(), GLuint(i), GLsizei(name.size()), &length, &u.size, &u.type,
                           name.data());
        u.name.assign(name.data(), std::size_t(length));
        // GL reports an array as "name[0]"; the bare name finds the same location and is the one
        // material properties use.
        if (u.name.ends_with("[0]")) u.name.resize(u.name.size() - 3);
        u.location = glGetUniformLocation(p.program.Get(), u.name.c_str());
        if (u.location < 0) continue;  // a member of a uniform block
        if (u.name == "u_mvp") {
            p.mvp = u.location;
            continue;
        }
        if (u.type == GL_SAMPLER_2D) {
            // Units do not depend on where _MainTex is listed: _Mask, _MainTex, _Noise get 1, 0,
            // 2.
            u.unit = u.name == "_MainTex" ? 0 : nextUnit++;
            glUniform1i(u.location, u.unit);
            if (u.unit == 0) {
                p.mainTexUnit = 0;
                continue;
            }
        }
        p.uniforms.push_back(std::move(u));
    }
    glUseProgram(0);
}

}  // namespace

void RegisterShaderProgram(std::string shaderName, std::string source) {
    ProgramText& entry = Registry()[std::move(shaderName)];
    entry.source = std::move(source);
    // A new name starts at 0 and becomes 1. Registering again raises the number even for identical
    // text, so each cache rebuilds at its next lookup of that name.
    ++entry.revision;
}

const ProgramText* RegisteredProgram(std::string_view shaderName) {
    const auto& registry = Registry();
    const auto it = registry.find(shaderName);
    return it == registry.end() ? nullptr : &it->second;
}

BuildResult BuildProgram(std::string_view source) {
    std::string error;
    GlShader vertex = Compile(GL_VERTEX_SHADER, kVertexPrologue, source, error);
    if (!vertex) return {std::nullopt, error};
    GlShader fragment = Compile(GL_FRAGMENT_SHADER, kFragmentPrologue, source, error);
    if (!fragment) return {std::nullopt, error};
    Program p;
    p.program = GlProgram(glCreateProgram());
    glAttachShader(p.program.Get(), vertex.Get());
    glAttachShader(p.program.Get(), fragment.Get());
    // Attribute bindings take effect at linking, so they must come before glLinkProgram.
    for (GLuint i = 0; i < kAttributeCount; ++i) glBindAttribLocation(p.program.Get(), i, kAttributeNames[i]);
    glLinkProgram(p.program.Get());
    GLint ok = GL_FALSE;
    glGetProgramiv(p.program.Get(), GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) return {std::nullopt, "link: " + InfoLog(p.program.Get(), true)};
    // An attached shader outlives its deletion; detaching lets both be freed when their owners go
    // out of scope.
    glDetachShader(p.program.Get(), vertex.Get());
    glDetachShader(p.program.Get(), fragment.Get());
    ReadUniforms(p);
    return {std::move(p), {}};
}

// Returns null both for an unregistered name and for a text that does not build. A rebuild
// replaces the program in place, so a pointer from an earlier lookup must not be kept across
// registrations.
const Program* ProgramCache::Named(std::string_view name) {
    const ProgramText* text = RegisteredProgram(name);
    if (!text) return nullptr;
    auto it = named_.find(name);
    if (it == named_.end()) it = named_.emplace(std::string(name), ByName{}).first;
    ByName& entry = it->second;
    if (entry.revision != text->revision) {
        // Recorded before the build, so a broken text is tried and logged once per revision, not
        // at every lookup.
        entry.revision = text->revision;
        BuildResult built = BuildProgram(text->source);
        if (!built.program)
            LogError("Shader program '" + std::string(name) + "' does not build: " + built.error);
        entry.program = std::move(built.program);
    }
    return entry.program ? &*entry.program : nullptr;
}

const Program* ProgramCache::For(const ui::Shader* shader) {
    if (shader && !shader->Source().empty()) {
        // An entry is made even when the build fails, so the asset's text is not compiled again;
        // later calls go straight on to the name.
        auto [it, fresh] = assets_.try_emplace(shader->Id());
        if (fresh) {
            it->second.shader = Handle<ui::Shader>(const_cast<ui::Shader*>(shader));
            BuildResult built = BuildProgram(shader->Source());
            if (!built.program)
                LogError("Shader '" + shader->Name() + "': its program text does not build: " + built.error);
            it->second.program = std::move(built.program);
        }
        if (it->second.program) return &*it->second.program;
    }
    const std::string_view name = shader ? std::string_view(shader->Name()) : kDefaultShader;
    if (const Program* p = Named(name)) return p;
    // try_emplace succeeds only for a name not seen before, which limits the warning to one per
    // name.
    if (auto [it, fresh] = warned_.try_emplace(std::string(name), true); fresh)
        LogWarning("Shader '" + std::string(name) + "' has no program; it draws as " +
                   std::string(kDefaultShader));
    return Named(kDefaultShader);
}

void ProgramCache::Sweep() {
    // The handle tests false once its shader is destroyed. Erasing deletes GL programs, so the
    // cache's context must be current.
    std::erase_if(assets_, [](const auto& entry) { return !entry.second.shader; });
}

std::optional<std::string> CheckShaderProgram(std::string_view source) {
    // A running renderer's context is current already; otherwise one is made for the check.
    ContextResult context;
    // `context` is declared before `built`, so the program is deleted while a context made here
    // still exists.
    if (!Renderer::Current()) {
        context = CreateHeadlessContext();
        if (!context.context) return "cannot check the program: " + context.error;
    }
    const BuildResult built = BuildProgram(source);
    if (built.program) return std::nullopt;
    return built.error;
}

}  // namespace platform::render
