#pragma once
// Private to platform/render: program texts by shader name, and the programs a context built from them.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/object.h"
#include "platform/render/gl.h"

namespace platform::ui {
class Shader;
}

namespace platform::render {

inline constexpr std::string_view kDefaultShader = "UI/Default";

// Vertex attribute locations, fixed for every program.
enum Attribute : GLuint {
    kPosition = 0,
    kNormal,
    kTangent,
    kColor,
    kUv0,
    kUv1,
    kUv2,
    kUv3,
    kAttributeCount,
};

// A registered program text and how often its name was registered.
struct ProgramText {
    std::string source;
    std::uint64_t revision = 0;
};
// The text registered under a name; nullptr when none is. Valid until the next registration.
const ProgramText* RegisteredProgram(std::string_view shaderName);

// A linked program and what its uniforms want.
struct Program {
    struct Uniform {
        std::string name;  // without "[0]"
        GLint location = -1;
        GLenum type = 0;
        GLint size = 1;
        GLint unit = -1;  // texture unit of a sampler
    };
    GlProgram program;
    GLint mvp = -1;
    GLint mainTexUnit = -1;         // unit of "_MainTex"; -1 when the program has none
    std::vector<Uniform> uniforms;  // material-driven ones (not u_mvp or _MainTex)
};

// Builds a program from a text; the compiler's or linker's message on failure.
struct BuildResult {
    std::optional<Program> program;
    std::string error;
};
BuildResult BuildProgram(std::string_view source);

// The programs of one context, made on first use.
class ProgramCache {
public:
    // The program a shader draws with (see render.h); never null while "UI/Default" builds.
    const Program* For(const ui::Shader* shader);
    // Drops the programs of shader assets that were destroyed.
    void Sweep();

private:
    struct ByName {
        std::uint64_t revision = 0;
        std::optional<Program> program;  // nothing: the text did not build
    };
    struct ByAsset {
        Handle<ui::Shader> shader;
        std::optional<Program> program;
    };
    const Program* Named(std::string_view name);

    std::map<std::string, ByName, std::less<>> named_;
    std::unordered_map<ObjectId, ByAsset> assets_;
    std::map<std::string, bool, std::less<>> warned_;
};

}  // namespace platform::render
