/*
 * Draws batched UI geometry with OpenGL ES 3 into an offscreen framebuffer, from which a frame is
 * presented, read back or saved as PNG. Create makes the context, checks its version and runs
 * Setup once. Each RenderFrame then builds and uploads the draw list, draws its batches camera by
 * camera with image effects in between, serves queued snapshots, presents, and prunes the texture
 * cache. Impl holds the GL objects and caches these steps share. The GL calls work on the context
 * made in Create, and g_current limits the process to one renderer at a time.
 */
#include <cmath>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>

#include "platform/bundle/bundle.h"
#include "platform/core/application.h"
#include "platform/core/log.h"
#include "platform/core/scene_object.h"
#include "platform/render/context.h"
#include "platform/render/draw_list.h"
#include "platform/render/programs.h"
#include "platform/render/render.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image_effect.h"
#include "platform/ui/resources.h"

namespace platform::render {
namespace {

// The live renderer, or null. The constructor sets it and the destructor clears it; Create refuses
// to make another while it is set.
Renderer* g_current = nullptr;

// The attribute pointers in Setup and the array upload in SetUniforms read these types as tightly
// packed components, so padding or a wider member would shift what the shaders receive.
static_assert(sizeof(Vector3) == 12 && sizeof(Vector4) == 16 && sizeof(Color32) == 4,
              "vertices are uploaded as they are laid out in memory");

// Stencil comparisons and operations in the numbering materials use.
constexpr GLenum kComparisons[] = {GL_ALWAYS,  GL_NEVER,    GL_LESS,   GL_EQUAL, GL_LEQUAL,
                                   GL_GREATER, GL_NOTEQUAL, GL_GEQUAL, GL_ALWAYS};
// Indexed by the material's operation value: 0 keeps the stencil, 2 replaces it with the reference
// value.
constexpr GLenum kOperations[] = {GL_KEEP, GL_ZERO,   GL_REPLACE,   GL_INCR,
                                  GL_DECR, GL_INVERT, GL_INCR_WRAP, GL_DECR_WRAP};
// Index of the last GL_ALWAYS in kComparisons, used when a material sets no comparison.
constexpr int kAlways = 8;
// The four channel bits together, 8 + 4 + 2 + 1, so an unset colour mask writes every channel.
constexpr int kAllColors = 15;

// A float of zero falls through to the integer of the same name, so a property stored as an
// integer still reaches code that wants a float.
float FloatProperty(const ui::Material& m, const std::string& name) {
    const float f = m.GetFloat(name);
    return f != 0 ? f : float(m.GetInt(name));
}

// A stencil or colour-mask property, read as the integer it encodes; `fallback` when unset.
int StateProperty(const ui::Material& m, const std::string& name, int fallback) {
    // HasProperty is asked first because zero is a meaningful setting here: a colour mask of 0
    // must stay 0 and not become the fallback. Rounding makes a stored 7.9999 read as 8, where a
    // plain cast would give 7.
    return m.HasProperty(name) ? int(std::lround(FloatProperty(m, name))) : fallback;
}

// A zero vector falls through to the colour of the same name, so a vector uniform can be fed by a
// property stored either way.
Vector4 VectorProperty(const ui::Material& m, const std::string& name) {
    const Vector4 v = m.GetVector(name);
    return v == Vector4::Zero() ? Vector4(m.GetColor(name)) : v;
}

// Sets stencil and colour mask from the material for the next draw. Both are set or disabled on
// each call, so nothing carries over from the previous batch's material. For example, comparison 8
// with operation 2 and reference 1 writes 1 wherever the batch draws; a later batch with
// comparison 3 and reference 1 then appears only on those pixels.
void ApplyRenderState(const ui::Material& m) {
    static const std::string kStencil = "_Stencil", kComp = "_StencilComp", kOp = "_StencilOp",
                             kOpFail = "_StencilOpFail", kRead = "_StencilReadMask",
                             kWrite = "_StencilWriteMask", kColorMask = "_ColorMask";
    const int comp = StateProperty(m, kComp, kAlways);
    const int pass = StateProperty(m, kOp, 0);
    const int fail = StateProperty(m, kOpFail, 0);
    // Values outside the table fall back to keeping the stencil, so a bad material value cannot
    // index past the array.
    const auto op = [](int v) { return v >= 0 && v < 8 ? kOperations[v] : GL_KEEP; };
    const GLenum func = comp >= 0 && comp <= 8 ? kComparisons[comp] : GL_ALWAYS;
    if (func == GL_ALWAYS && op(pass) == GL_KEEP) {
        glDisable(GL_STENCIL_TEST);  // fail never happens, so nothing is written
    } else {
        glEnable(GL_STENCIL_TEST);
        // Reference and masks are cut to 8 bits, the depth of the stencil buffer made in
        // EnsureFramebuffer.
        glStencilFunc(func, StateProperty(m, kStencil, 0) & 0xff,
                      GLuint(StateProperty(m, kRead, 255) & 0xff));
        glStencilMask(GLuint(StateProperty(m, kWrite, 255) & 0xff));
        // The middle argument is the depth-fail operation. Draw turns the depth test off, so that
        // case does not arise and the pass operation applies.
        glStencilOp(op(fail), GL_KEEP, op(pass));
    }
    const int mask = StateProperty(m, kColorMask, kAllColors);
    // Red is bit 8 and alpha is bit 1, so a mask of 14 writes colour and leaves the framebuffer's
    // alpha alone.
    glColorMask((mask & 8) != 0, (mask & 4) != 0, (mask & 2) != 0, (mask & 1) != 0);
}

}  // namespace

// The GL state behind Renderer. Setup must run once, with the context current, before Draw or
// Read; Draw leaves its result in framebuffer, and width, height and drawn tell Read and
// RenderFrame what is there.
struct Renderer::Impl {
    // Destroyed last: every GL name below is deleted while it is still current.
    std::unique_ptr<Context> context;

    GlFramebuffer framebuffer;
    GlRenderbuffer colour, depthStencil;
    // Size the framebuffer was last allocated for; EnsureFramebuffer compares it with the screen
    // size to decide whether to rebuild.
    int width = 0, height = 0;
    GlVertexArray vertexArray;
    GlBuffer vertexBuffer, indexBuffer;
    GlTexture white, black, clear;  // what unset textures sample, by their shader's declared fill
    GlVertexArray quadArray;        // the full-screen quad of image passes
    GlBuffer quadBuffer;
    GlTexture passImage;  // the camera's image as the pass reads it
    int passWidth = 0, passHeight = 0;
    // The GL copy of one texture. The handle lets RenderFrame drop the entry once the texture is
    // gone. Revision 0 means no storage has been allocated yet; the size and format describe the
    // last upload, so Upload can tell whether the storage can be reused.
    struct CachedTexture {
        Handle<ui::Texture> texture;
        GlTexture name;
        std::uint64_t revision = 0;
        int width = 0, height = 0;
        ui::TextureFormat format = ui::TextureFormat::RGBA32;
    };
    std::unordered_map<ObjectId, CachedTexture> textures;
    // Kept between uploads so that its allocation is reused; GL has copied the data by the time
    // the upload call returns.
    std::vector<std::uint16_t> packed;  // RGBA4444 upload scratch
    ProgramCache programs;
    DrawListBuilder builder;
    bool batching = true;
    FrameStats stats;
    // Paths waiting for the next RenderFrame, which empties the list.
    std::vector<std::filesystem::path> snapshots;
    // True while the framebuffer holds a finished frame. Reallocating the framebuffer clears it,
    // and until the next Draw completes Read returns an empty image and nothing is presented.
    bool drawn = false;

    // Builds the objects that do not depend on the screen size: the two vertex arrays, their
    // buffers and the fallback textures. Order matters, since attribute pointers capture the
    // GL_ARRAY_BUFFER bound at the time of the call; each buffer is bound before its vertexLayout
    // call.
    void Setup() {
        GLuint id = 0;
        glGenVertexArrays(1, &id);
        vertexArray = GlVertexArray(id);
        glGenBuffers(1, &id);
        vertexBuffer = GlBuffer(id);
        glGenBuffers(1, &id);
        indexBuffer = GlBuffer(id);
        glBindVertexArray(vertexArray.Get());
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.Get());
        // The element buffer binding is stored in the bound vertex array, so it has to come after
        // glBindVertexArray. Draw then gets the index buffer back just by binding vertexArray.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer.Get());
        // With a buffer bound, GL takes the pointer argument as a byte offset into that buffer,
        // hence the cast from offsetof.
        const auto attribute = [](Attribute a, GLint size, GLenum type, GLboolean normalized,
                                  std::size_t offset) {
            glEnableVertexAttribArray(a);
            glVertexAttribPointer(a, size, type, normalized, GLsizei(sizeof(ui::UiVertex)),
                                  reinterpret_cast<const void*>(offset));
        };
        // Both vertex arrays read UiVertex the same way.
        const auto vertexLayout = [&attribute] {
            attribute(kPosition, 3, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, position));
            attribute(kNormal, 3, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, normal));
            attribute(kTangent, 4, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, tangent));
            // Normalized, so a byte of 255 arrives in the shader as 1.0.
            attribute(kColor, 4, GL_UNSIGNED_BYTE, GL_TRUE, offsetof(ui::UiVertex, color));
            attribute(kUv0, 4, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, uv0));
            attribute(kUv1, 4, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, uv1));
            attribute(kUv2, 4, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, uv2));
            attribute(kUv3, 4, GL_FLOAT, GL_FALSE, offsetof(ui::UiVertex, uv3));
        };
        vertexLayout();

        const auto solid = [](std::uint8_t rgb, std::uint8_t a) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            const std::uint8_t pixel[4] = {rgb, rgb, rgb, a};
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
            // The default minifying filter expects mipmaps, and a texture with a single level
            // would count as incomplete and sample as black without this.
            SetSampling();
            return GlTexture(name);
        };
        white = solid(255, 255);
        black = solid(0, 255);
        clear = solid(0, 0);

        // Two triangles over clip space, uv 0..1, white.
        ui::UiVertex quad[6];
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 6; ++i) {
            // Corners in 0..1 become clip coordinates in -1..1: corner (1, 0) goes to (1, -1). Its
            // uv stays (1, 0), so the bottom of the captured image lands at the bottom of the
            // screen.
            quad[i].position = {corners[i][0] * 2 - 1, corners[i][1] * 2 - 1, 0};
            quad[i].uv0 = {corners[i][0], corners[i][1], 0, 0};
            quad[i].color = {255, 255, 255, 255};
        }
        glGenVertexArrays(1, &id);
        quadArray = GlVertexArray(id);
        glGenBuffers(1, &id);
        quadBuffer = GlBuffer(id);
        glBindVertexArray(quadArray.Get());
        glBindBuffer(GL_ARRAY_BUFFER, quadBuffer.Get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(sizeof(quad)), quad, GL_STATIC_DRAW);
        vertexLayout();
        // Unbound so that a later element buffer binding cannot alter the quad's vertex array.
        glBindVertexArray(0);

        // Rows are packed without padding. For unpacking this matters with 16-bit texels: an
        // RGBA4444 texture 3 wide has rows of 6 bytes, and the default alignment of 4 would make
        // GL step 8 bytes per row.
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }

    // Acts on the texture bound to the active unit, so bind it first. The settings belong to the
    // texture object and need setting once per texture; clamping keeps linear filtering from
    // mixing in the opposite edge.
    static void SetSampling() {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }

    // An 8-bit colour buffer and a depth-stencil buffer (the 8-bit stencil) at the screen size.
    bool EnsureFramebuffer(int w, int h) {
        // Nothing is rebuilt while the screen size stays the same. A framebuffer that failed
        // earlier is empty, so it is tried again even at the same size.
        if (framebuffer && w == width && h == height) return true;
        GLuint id = 0;
        glGenFramebuffers(1, &id);
        framebuffer = GlFramebuffer(id);
        glGenRenderbuffers(1, &id);
        colour = GlRenderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, w, h);
        glGenRenderbuffers(1, &id);
        depthStencil = GlRenderbuffer(id);
        glBindRenderbuffer(GL_RENDERBUFFER, id);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour.Get());
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER,
                                  depthStencil.Get());
        width = w;
        height = h;
        // The new storage has undefined contents, so the previous frame can no longer be read or
        // presented.
        drawn = false;
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) return true;
        LogError("Renderer: cannot make a " + std::to_string(w) + " x " + std::to_string(h) + " framebuffer");
        // Left empty so that the next call tries again rather than accepting the size recorded
        // above.
        framebuffer.Reset();
        return false;
    }

    // An unset texture property samples what its shader declares for it (white when nothing).
    GLuint Unset(const ui::Material& m, const std::string& name) const {
        const ui::Shader* shader = m.GetShader().Get();
        const ui::ShaderProperty* p = shader ? shader->FindProperty(name) : nullptr;
        // Without a shader, or when it declares no texture by this name, there is no fill to
        // follow.
        if (!p || p->kind != ui::ShaderProperty::Kind::Texture) return white.Get();
        switch (p->fill) {
            case ui::ShaderProperty::Fill::Black:
                return black.Get();
            case ui::ShaderProperty::Fill::Clear:
                return clear.Get();
            case ui::ShaderProperty::Fill::White:
                break;
        }
        return white.Get();
    }

    // Returns the GL name for a texture, creating and uploading it when needed. A null texture, or
    // one without size or pixels, gives the fallback, or white when that is 0. Creating or
    // uploading binds the texture on the active unit, so callers select the unit first and bind
    // the returned name afterwards.
    GLuint TextureName(const ui::Texture* t, GLuint fallback = 0) {
        if (!t || t->Width() == 0 || t->Height() == 0 || t->UploadedPixels().empty())
            return fallback ? fallback : white.Get();
        auto [it, fresh] = textures.try_emplace(t->Id());
        CachedTexture& c = it->second;
        if (fresh) {
            GLuint id = 0;
            glGenTextures(1, &id);
            c.name = GlTexture(id);
            // The cast is there because the handle takes a non-const pointer; the cache uses the
            // handle only to see whether the texture still exists.
            c.texture = Handle<ui::Texture>(const_cast<ui::Texture*>(t));
            glBindTexture(GL_TEXTURE_2D, id);
            SetSampling();
        }
        // A texture whose revision has not moved since its last upload costs no transfer.
        if (c.revision != t->UploadRevision()) Upload(c, *t);
        return c.name.Get();
    }

    // The uploaded pixels (rows from the bottom, as GL counts them); RGBA4444 stays 4 bits a channel.
    void Upload(CachedTexture& c, const ui::Texture& t) {
        const auto& pixels = t.UploadedPixels();
        glBindTexture(GL_TEXTURE_2D, c.name.Get());
        // glTexSubImage2D needs existing storage of the same size and format. The first upload,
        // with revision 0, has none.
        const bool sameShape =
            c.revision != 0 && c.width == t.Width() && c.height == t.Height() && c.format == t.Format();
        const void* data = pixels.data();
        GLenum type = GL_UNSIGNED_BYTE;
        GLint internal = GL_RGBA8;
        if (t.Format() == ui::TextureFormat::RGBA4444) {
            packed.resize(pixels.size());
            for (std::size_t i = 0; i < pixels.size(); ++i) {
                const Color32 p = pixels[i];
                // Keeps the top four bits of each channel, red highest, as
                // GL_UNSIGNED_SHORT_4_4_4_4 expects. For example (255, 128, 0, 255) becomes 15, 8,
                // 0, 15, packed as 0xF80F.
                packed[i] = std::uint16_t((p.r >> 4) << 12 | (p.g >> 4) << 8 | (p.b >> 4) << 4 | (p.a >> 4));
            }
            data = packed.data();
            type = GL_UNSIGNED_SHORT_4_4_4_4;
            internal = GL_RGBA4;
        }
        if (sameShape) {
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, t.Width(), t.Height(), GL_RGBA, type, data);
        } else {
            glTexImage2D(GL_TEXTURE_2D, 0, internal, t.Width(), t.Height(), 0, GL_RGBA, type, data);
        }
        c.revision = t.UploadRevision();
        c.width = t.Width();
        c.height = t.Height();
        c.format = t.Format();
    }

    // Feeds the program's listed uniforms from material properties of the same name, choosing the
    // getter by GL type. The program must already be in use, since glUniform calls act on the
    // current one. Texture units change along the way, so the active unit afterwards is whichever
    // sampler came last.
    void SetUniforms(const Program& p, const ui::Material& m) {
        for (const Program::Uniform& u : p.uniforms) {
            switch (u.type) {
                case GL_FLOAT:
                    glUniform1f(u.location, FloatProperty(m, u.name));
                    break;
                case GL_INT:
                case GL_BOOL:
                    glUniform1i(u.location, int(std::lround(FloatProperty(m, u.name))));
                    break;
                case GL_FLOAT_VEC2: {
                    const Vector4 v = VectorProperty(m, u.name);
                    glUniform2f(u.location, v.x, v.y);
                    break;
                }
                case GL_FLOAT_VEC3: {
                    const Vector4 v = VectorProperty(m, u.name);
                    glUniform3f(u.location, v.x, v.y, v.z);
                    break;
                }
                case GL_FLOAT_VEC4:
                    if (u.size > 1) {
                        std::vector<Vector4> values = m.GetVectorArray(u.name);
                        // Sized to what the shader declares: a longer array is cut, a shorter one
                        // is filled with default vectors, so glUniform4fv has u.size elements to
                        // read.
                        values.resize(std::size_t(u.size));
                        glUniform4fv(u.location, u.size, &values[0].x);
                    } else {
                        const Vector4 v = VectorProperty(m, u.name);
                        glUniform4f(u.location, v.x, v.y, v.z, v.w);
                    }
                    break;
                case GL_SAMPLER_2D:
                    // The unit is selected before TextureName runs, because an upload in there
                    // binds on the active unit; the outer bind then puts the final name in place.
                    glActiveTexture(GLenum(GL_TEXTURE0 + u.unit));
                    glBindTexture(GL_TEXTURE_2D, TextureName(m.GetTexture(u.name).Get(), Unset(m, u.name)));
                    break;
                default:
                    break;  // other kinds take no material property
            }
        }
    }

    // Draws one frame into the framebuffer. With no usable screen size it returns early and leaves
    // the previous frame and its stats as they were. Batches must come in ascending target order:
    // targets below the number of cameras belong to those cameras, and the next one is the
    // overlay.
    void Draw() {
        const int w = Application::ScreenWidth(), h = Application::ScreenHeight();
        if (w <= 0 || h <= 0 || !EnsureFramebuffer(w, h)) return;
        const DrawList& list = builder.Build(w, h, batching);

        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.Get());
        glViewport(0, 0, w, h);
        // With no depth test, the order of the batches decides what covers what.
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        // glClear obeys the colour and stencil write masks, so both are opened first; the last
        // batch of the previous frame may have left the stencil mask narrowed.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glStencilMask(0xff);
        glClearColor(0, 0, 0, 1);
        glClearStencil(0);
        glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glEnable(GL_BLEND);
        // Alpha has its own source factor of one so that an opaque background stays opaque:
        // drawing alpha 0.5 over 1 gives 0.5 + 1 * 0.5 = 1. With the colour factors it would drop
        // to 0.75.
        glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);

        glBindVertexArray(vertexArray.Get());
        // The array buffer binding is not part of the vertex array, so it must be restored before
        // the upload. The index buffer came back with vertexArray.
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer.Get());
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(list.vertices.size() * sizeof(ui::UiVertex)),
                     list.vertices.data(), GL_STREAM_DRAW);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(list.indices.size() * sizeof(std::uint32_t)),
                     list.indices.data(), GL_STREAM_DRAW);

        int drawCalls = 0;
        // The target being drawn, which is also the first camera whose image effects have not run
        // yet.
        int target = 0;
        for (const Batch& b : list.batches) {
            if (b.target != target) {
                // Finishes each camera passed over, including those without batches. With two
                // cameras, moving from target 0 straight to the overlay at 2 runs the effects of
                // cameras 0 and 1, so effects do not touch what is drawn later.
                for (; target < b.target; ++target)
                    drawCalls += RunImageEffects(list.cameras[std::size_t(target)]);
                // Each camera, and the overlay, starts with a clear stencil.
                glDisable(GL_STENCIL_TEST);
                glStencilMask(0xff);
                glClear(GL_STENCIL_BUFFER_BIT);
                // Image effects leave the quad's vertex array bound.
                glBindVertexArray(vertexArray.Get());
            }
            const Program* p = programs.For(b.material->GetShader().Get());
            // A batch without a usable program is skipped and not counted; the change of target
            // above has been handled by then.
            if (!p) continue;
            glUseProgram(p->program.Get());
            glUniformMatrix4fv(p->mvp, 1, GL_FALSE, list.targets[std::size_t(b.target)].m.data());
            SetUniforms(*p, *b.material);
            // Done after SetUniforms so that the batch's own texture replaces whatever was bound
            // on unit 0. Without one the material's texture is used, and without that white.
            if (p->mainTexUnit == 0) {
                static const std::string kMainTex = "_MainTex";
                const ui::Texture* own = b.texture ? b.texture : b.material->GetTexture(kMainTex).Get();
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, TextureName(own));
            }
            ApplyRenderState(*b.material);
            // GL wants a byte offset: a batch starting at index 6 begins at byte 24.
            glDrawElements(GL_TRIANGLES, GLsizei(b.indexCount), GL_UNSIGNED_INT,
                           reinterpret_cast<const void*>(std::size_t(b.firstIndex) * sizeof(std::uint32_t)));
            ++drawCalls;
        }
        // Cameras after the last batch still get their effects, as do all of them when the list
        // has no batches.
        for (; target < int(list.cameras.size()); ++target)
            drawCalls += RunImageEffects(list.cameras[std::size_t(target)]);
        glDisable(GL_STENCIL_TEST);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        stats = {drawCalls, list.graphics, int(list.vertices.size())};
        drawn = true;
    }

    // One turn of an image effect: the framebuffer so far is the pass's image.
    class Pass final : public ui::ImagePass {
    public:
        explicit Pass(Impl& r) : r_(r) {}
        void Copy() override {}  // the image is in the framebuffer already
        // Redraws the whole image through the material. Successive calls chain, since each
        // captures what the one before it left in the framebuffer. A material without a usable
        // program leaves the image unchanged.
        void CopyThrough(const ui::Material& material) override {
            const Program* p = r_.programs.For(material.GetShader().Get());
            if (!p) return;
            // The framebuffer's colour is a renderbuffer, which shaders cannot sample, so it is
            // copied to a texture first. It also comes before SetUniforms because the copy binds
            // passImage on the active unit.
            r_.CaptureImage();
            glDisable(GL_STENCIL_TEST);
            // The shader's output replaces the image; blending would mix it with the pixels it was
            // computed from.
            glDisable(GL_BLEND);
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glUseProgram(p->program.Get());
            // The quad's corners are in clip space already.
            const Matrix4x4 identity = Matrix4x4::Identity();
            glUniformMatrix4fv(p->mvp, 1, GL_FALSE, identity.m.data());
            r_.SetUniforms(*p, material);
            if (p->mainTexUnit == 0) {
                glActiveTexture(GL_TEXTURE0);
                glBindTexture(GL_TEXTURE_2D, r_.passImage.Get());
            }
            glBindVertexArray(r_.quadArray.Get());
            glDrawArrays(GL_TRIANGLES, 0, 6);
            // Draw turns blending on once per frame and expects it on for the batches that follow.
            glEnable(GL_BLEND);
            ++draws;
        }
        int draws = 0;

    private:
        Impl& r_;
    };

    // Copies the colour drawn so far into the pass image.
    void CaptureImage() {
        if (!passImage || passWidth != width || passHeight != height) {
            GLuint id = 0;
            glGenTextures(1, &id);
            passImage = GlTexture(id);
            glBindTexture(GL_TEXTURE_2D, id);
            // Null data allocates storage only; the copy below fills it.
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            SetSampling();
            passWidth = width;
            passHeight = height;
        }
        glBindTexture(GL_TEXTURE_2D, passImage.Get());
        // Copies from the bound read framebuffer, which is the renderer's own because Draw bound
        // it for both reading and drawing.
        glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, width, height);
    }

    // The enabled image effects on a camera's object, in component order; the draw calls they made.
    int RunImageEffects(const ui::Camera* camera) {
        // A missing camera, or one whose object is inactive, contributes no effects and no draw
        // calls.
        if (!camera || !camera->Owner() || !camera->Owner()->IsActiveInHierarchy()) return 0;
        Pass pass(*this);
        for (Component* c : camera->Owner()->ComponentsSnapshot())
            if (auto* effect = dynamic_cast<ui::ImageEffect*>(c); effect && effect->IsEnabled())
                effect->OnRenderImage(pass);
        return pass.draws;
    }

    // Reads the last finished frame back as RGBA rows from the top, or returns an empty image when
    // there is none.
    Image Read() const {
        Image image;
        if (!drawn || !framebuffer) return image;
        image.width = width;
        image.height = height;
        image.rgba.resize(std::size_t(width) * std::size_t(height) * 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer.Get());
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
        // GL counts rows from the bottom; pictures from the top.
        const std::size_t row = std::size_t(width) * 4;
        std::vector<std::uint8_t> swap(row);
        // Swaps rows from both ends toward the middle. At height 5, rows 0 and 1 trade with 4 and
        // 3, and row 2 stays put.
        for (int y = 0; y < height / 2; ++y) {
            std::uint8_t* a = image.rgba.data() + std::size_t(y) * row;
            std::uint8_t* b = image.rgba.data() + std::size_t(height - 1 - y) * row;
            std::memcpy(swap.data(), a, row);
            std::memcpy(a, b, row);
            std::memcpy(b, swap.data(), row);
        }
        return image;
    }
};

Renderer::Renderer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
    g_current = this;
    // While a context exists, a bundle's shader that cannot build here is refused as it loads.
    bundle::SetShaderCheck([](std::string_view source) { return CheckShaderProgram(source); });
}

// Detaches the frame hook and the shader check before impl_ is destroyed, since the members go
// after this body and both hooks depend on them.
Renderer::~Renderer() {
    if (FrameRenderer() == this) SetFrameRenderer(nullptr);
    if (g_current == this) {
        g_current = nullptr;
        bundle::SetShaderCheck({});
    }
}

// Returns either a renderer or an error text. Any early return after the context is made also
// releases it, because the result still owns it.
CreateResult Renderer::Create(const RendererOptions& options) {
    if (g_current) return {nullptr, "a renderer exists already"};
    ContextResult made = options.window ? CreateWindowContext(options.title, Application::ScreenWidth(),
                                                              Application::ScreenHeight())
                                        : CreateHeadlessContext();
    if (!made.context) return {nullptr, std::move(made.error)};
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    // Compares the first 12 characters, so "OpenGL ES 3.2" passes and "OpenGL ES 2.0" does not. A
    // null version is tested first because strncmp may not be given one.
    if (!version || std::strncmp(version, "OpenGL ES 3.", 12) != 0)
        return {nullptr, std::string("OpenGL ES 3.0 is not available (the driver offers ") +
                             (version ? version : "nothing") + ")"};
    auto impl = std::make_unique<Impl>();
    // Impl takes the context before Setup creates GL objects, so they are released ahead of it
    // even if Setup is cut short.
    impl->context = std::move(made.context);
    impl->batching = options.batching;
    impl->Setup();
    return {std::unique_ptr<Renderer>(new Renderer(std::move(impl))), {}};
}

Renderer* Renderer::Current() {
    return g_current;
}

// Snapshots are written after Draw, so they show this frame, and before Present. If Draw returned
// early but an older frame is intact, that frame is presented again.
void Renderer::RenderFrame() {
    Impl& r = *impl_;
    r.Draw();
    for (const auto& file : std::exchange(r.snapshots, {})) WritePng(file, r.Read());
    if (r.drawn) r.context->Present(r.framebuffer.Get(), r.width, r.height);
    // Frees the GL copies of textures that no longer exist.
    std::erase_if(r.textures, [](const auto& entry) { return !entry.second.texture; });
    r.programs.Sweep();
}

Image Renderer::ReadFrame() const {
    return impl_->Read();
}

void Renderer::RequestSnapshot(std::filesystem::path file) {
    impl_->snapshots.push_back(std::move(file));
}

// The reference stays valid as long as the renderer, and its contents change with the next
// completed Draw.
const FrameStats& Renderer::LastFrameStats() const {
    return impl_->stats;
}

// Draw passes the flag to the builder, so a change shows from the next frame.
void Renderer::SetBatching(bool on) {
    impl_->batching = on;
}

bool Renderer::HasWindow() const {
    return impl_->context->HasWindow();
}

}  // namespace platform::render
