/*
 * Opens zip archives that carry a JSON index and turns their entries into engine objects on
 * demand. The OpenFrom functions prepare an Impl and meet in Open, which reads the index, gives
 * the bundle to the asset store and loads its shaders. LoadAsset answers from a cache or reads,
 * decodes and counts an entry against the memory budget. Sprites, atlases and materials load the
 * textures they name through the same bundle. A failed step leaves its reason in Impl::failure,
 * which the public call then logs.
 */
#include "platform/bundle/bundle.h"

#include <zip.h>

#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "platform/bundle/decode.h"
#include "platform/bundle/store.h"
#include "platform/bundle/template.h"
#include "platform/core/log.h"
#include "platform/core/path_safety.h"
#include "platform/web/loggable_address.h"
#include "platform/web/web_request.h"

namespace platform::bundle {
namespace {
// Both limits are compared with the size the archive states, before a buffer of that size is
// allocated. The index may have 16 MiB and one payload 256 MiB.
constexpr zip_uint64_t kMaxIndexBytes = 16u << 20;
constexpr zip_uint64_t kMaxPayloadBytes = 256u << 20;
// What the assets loaded from one bundle may hold together (payload bytes kept, decoded pixels and
// samples): a small archive of large entries must not take the memory of many.
constexpr std::uint64_t kMaxHeldBytes = 256u << 20;
constexpr std::size_t kMaxAssets = 100000;

using Json = nlohmann::json;

// zip_discard closes the archive without writing anything back, which suits archives that are only
// read.
struct ZipClose {
    void operator()(zip_t* zip) const { zip_discard(zip); }
};
using ZipPtr = std::unique_ptr<zip_t, ZipClose>;

// Never destroyed: bundles still held by the store at exit remove themselves from it while closing.
std::map<ObjectId, AssetBundle*>& OpenBundles() {
    static auto* bundles = new std::map<ObjectId, AssetBundle*>;
    return *bundles;
}

// Starts empty, which means shaders load without a build check until SetShaderCheck supplies one.
ShaderCheck& CurrentShaderCheck() {
    static ShaderCheck check;
    return check;
}

// Reads one whole entry, refusing entries larger than the limit and entries whose data is damaged.
std::optional<std::vector<std::uint8_t>> ReadEntry(zip_t* zip, zip_uint64_t index, zip_uint64_t limit,
                                                   std::string& error) {
    zip_stat_t st;
    // The size is used only if libzip marks it as valid, since both the limit and the allocation
    // depend on it.
    if (zip_stat_index(zip, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
        error = "entry has no size";
        return std::nullopt;
    }
    if (st.size > limit) {
        error = "entry of " + std::to_string(st.size) + " bytes is over the limit of " +
                std::to_string(limit) + " bytes";
        return std::nullopt;
    }
    zip_file_t* file = zip_fopen_index(zip, index, 0);
    if (!file) {
        error = std::string("entry does not open: ") + zip_strerror(zip);
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(st.size);
    zip_uint64_t done = 0;
    zip_int64_t n = 0;
    // zip_fread may return less than was asked for, so it is repeated until the entry is full.
    // Zero means the data ended early and a negative value means an error, and both end the loop.
    while (done < st.size && (n = zip_fread(file, bytes.data() + done, st.size - done)) > 0)
        done += zip_uint64_t(n);
    std::uint8_t extra = 0;
    // Reading past the end is what makes libzip check the CRC.
    const bool sound = done == st.size && n >= 0 && zip_fread(file, &extra, 1) == 0;
    // The text belongs to the open entry, so it is copied before zip_fclose.
    const std::string why = sound ? "" : std::string(zip_file_strerror(file));
    zip_fclose(file);
    if (!sound) {
        error = "entry is damaged: " + why;
        return std::nullopt;
    }
    return bytes;
}

// Reads an array of exactly count numbers. A missing key gives the fallback, while a wrong length
// or a value that is not a number gives nothing, so callers can tell "not set" from "bad". With
// count 2, as for a pivot, the last two values stay 0.
std::optional<std::array<float, 4>> Floats4(const Json& doc, const char* key, std::array<float, 4> fallback,
                                            std::size_t count = 4) {
    const auto it = doc.find(key);
    if (it == doc.end()) return fallback;
    if (!it->is_array() || it->size() != count) return std::nullopt;
    std::array<float, 4> out{};
    for (std::size_t i = 0; i < count; ++i) {
        if (!(*it)[i].is_number()) return std::nullopt;
        out[i] = (*it)[i].get<float>();
    }
    return out;
}
}  // namespace

// The state behind a bundle. Members are destroyed in reverse order, so zip closes before the
// bytes it reads from are freed, and bytes must stay declared above it. The entries list is filled
// by ReadIndex and not changed later, which keeps Entry references valid while one asset loads
// another.
struct AssetBundle::Impl {
    struct Entry {
        std::string name;
        AssetType type;
        zip_uint64_t index;
    };

    std::string source;
    std::vector<std::uint8_t> bytes;  // the archive itself when opened from memory
    ZipPtr zip;
    std::vector<Entry> entries;                           // index order
    std::unordered_map<std::string, std::size_t> byName;  // Key(type, name) -> index into entries
    std::uint64_t held = 0;  // what the loaded assets hold, counted against kMaxHeldBytes
    // Handles by type and name. One reads empty after its asset was destroyed, and LoadAsset then
    // decodes the entry again.
    std::map<std::pair<AssetType, std::string>, Handle<Object>, std::less<>> loaded;
    std::vector<Handle<Object>> owned;  // everything created from this bundle, sub-assets included
    std::string failure;                // the reason of the last failed load, for its log line

    // The type is the first character, so a sprite and a texture may both be called "hero": their
    // keys start with the values 1 and 3.
    static std::string Key(AssetType type, std::string_view name) {
        std::string key(1, char(type));
        return key.append(name);
    }

    const Entry* Find(std::string_view name, AssetType type) const {
        const auto it = byName.find(Key(type, name));
        return it == byName.end() ? nullptr : &entries[it->second];
    }

    // Gives the asset to the store and notes its handle, so Unload can destroy it with the bundle.
    // Parts such as atlas sprites pass through here too, though the index does not list them.
    template <class T>
    Handle<T> Own(std::unique_ptr<T> asset) {
        Handle<T> handle(detail::Adopt(std::move(asset)));
        owned.push_back(handle);
        return handle;
    }

    // Returns false so that a check can record its reason and leave in one statement.
    bool Fail(std::string why) {
        failure = std::move(why);
        return false;
    }

    // Checks the whole index before the bundle opens. One bad asset entry refuses the archive, so
    // later loads can rely on known types, unique names and payloads that exist.
    bool ReadIndex() {
        const zip_int64_t at = zip_name_locate(zip.get(), std::string(kIndexEntry).c_str(), 0);
        if (at < 0) return Fail("no index");
        std::string why;
        auto text = ReadEntry(zip.get(), zip_uint64_t(at), kMaxIndexBytes, why);
        if (!text) return Fail("index: " + why);
        // Parsing with exceptions turned off gives a discarded value for malformed text, which is
        // tested next.
        const Json doc = Json::parse(text->begin(), text->end(), nullptr, false);
        if (doc.is_discarded() || !doc.is_object()) return Fail("index is not a JSON object");
        // The null default makes a missing key fail the comparison like a wrong value, without
        // throwing.
        if (doc.value("format", Json()) != "corvix-bundle") return Fail("index has the wrong format name");
        const auto version = doc.find("version");
        // Compared as JSON numbers: a version past an int's range must not wrap around to ours.
        if (version == doc.end() || !version->is_number_integer() || *version != kIndexVersion)
            return Fail("index version is not supported");
        const auto assets = doc.find("assets");
        if (assets == doc.end() || !assets->is_array()) return Fail("index has no asset list");
        if (assets->size() > kMaxAssets) return Fail("index lists too many assets");
        for (const auto& a : *assets) {
            if (!a.is_object() || !a.value("name", Json()).is_string() ||
                !a.value("type", Json()).is_string() || !a.value("entry", Json()).is_string())
                return Fail("index entry lacks name, type or entry");
            std::string name = a["name"].get<std::string>();
            const std::string entry = a["entry"].get<std::string>();
            const auto type = ParseAssetType(a["type"].get<std::string>());
            if (!platform::IsSafeRelativePath(name)) return Fail("unsafe asset name \"" + name + "\"");
            if (!type) return Fail("asset \"" + name + "\" has an unknown type");
            // The index cannot also serve as an asset's payload.
            if (!platform::IsSafeRelativePath(entry) || entry == kIndexEntry)
                return Fail("asset \"" + name + "\" has a bad entry");
            // The entry is resolved to its number once, so a missing payload shows when the bundle
            // opens and loading needs no search by name.
            const zip_int64_t index = zip_name_locate(zip.get(), entry.c_str(), 0);
            if (index < 0) return Fail("asset \"" + name + "\" has no payload");
            // The position is stored before the entry is appended, so entries.size() is the place
            // it is about to take. A false result means that type and name came earlier in the
            // list.
            if (!byName.emplace(Key(*type, name), entries.size()).second)
                return Fail("asset \"" + name + "\" is listed twice");
            entries.push_back({std::move(name), *type, zip_uint64_t(index)});
        }
        return true;
    }

    // Reads an entry's bytes, limited by what the budget has left. With 200 MiB held, an entry
    // over 56 MiB is refused before it is read, and the message names the amount held to explain
    // the lower limit.
    std::optional<std::vector<std::uint8_t>> Payload(const Entry& e) {
        std::string why;
        auto bytes = ReadEntry(zip.get(), e.index,
                               std::min<std::uint64_t>(kMaxPayloadBytes, kMaxHeldBytes - held), why);
        if (!bytes)
            failure = held > 0 ? why + " (the bundle's loaded assets hold " + std::to_string(held) +
                                     " of at most " + std::to_string(kMaxHeldBytes) + " bytes)"
                               : why;
        return bytes;
    }

    // The memory a decoded asset keeps: pixels (host copy and upload), samples, or its payload.
    static std::uint64_t Footprint(const Handle<Object>& asset, std::size_t payloadBytes) {
        // Each pixel counts twice, for the host copy and the upload. With a 4-byte Color32, a 1024
        // x 1024 texture counts as 1024 * 1024 * 2 * 4 = 8388608 bytes.
        if (const auto texture = asset.Cast<Texture>())
            return std::uint64_t(texture->Width()) * std::uint64_t(texture->Height()) * 2 * sizeof(Color32);
        if (const auto clip = asset.Cast<AudioClip>()) return clip->Samples().size() * sizeof(float);
        return payloadBytes;
    }

    // Decodes an asset and counts it against the bundle's budget; one over the budget is destroyed again.
    Handle<Object> Decode(const Entry& e, AssetBundle& self) {
        auto bytes = Payload(e);
        if (!bytes) return {};
        // Taken now because the bytes are moved into DecodePayload on the next line.
        const std::size_t payloadBytes = bytes->size();
        Handle<Object> asset = DecodePayload(e, self, std::move(*bytes));
        if (!asset) return {};
        const std::uint64_t footprint = Footprint(asset, payloadBytes);
        // Decoding may have loaded other assets and raised held, so the room left is worked out
        // again here. Since held never passes the limit, the subtraction cannot wrap, while adding
        // the two first could.
        if (footprint > kMaxHeldBytes - held) {
            failure =
                "the bundle's loaded assets would hold more than " + std::to_string(kMaxHeldBytes) + " bytes";
            // The handle noted in owned reads empty from here on, and Unload passes over it.
            Asset::Destroy(asset);
            return {};
        }
        held += footprint;
        return asset;
    }

    // Builds a sprite for a single entry or for one item of an atlas. Without its keys it covers
    // the whole texture, with a centred pivot and no border.
    Handle<Sprite> MakeSprite(const Json& doc, std::string name, Handle<Texture> texture) {
        const float w = float(texture->Width()), h = float(texture->Height());
        const auto rect = Floats4(doc, "rect", {0, 0, w, h});
        const auto pivot = Floats4(doc, "pivot", {0.5f, 0.5f, 0, 0}, 2);
        const auto border = Floats4(doc, "border", {0, 0, 0, 0});
        if (!rect || !pivot || !border) {
            failure = "sprite \"" + name + "\" has a bad rect, pivot or border";
            return {};
        }
        const auto [x, y, rw, rh] = *rect;
        // The rect must lie within the texture, edges included. On a 64 wide texture, x 32 with
        // width 32 passes and width 33 fails.
        if (x < 0 || y < 0 || rw < 0 || rh < 0 || x + rw > w || y + rh > h) {
            failure = "sprite \"" + name + "\" lies outside its texture";
            return {};
        }
        // The file's order is left, bottom, right, top, and Vector4 receives it unchanged.
        const auto [left, bottom, right, top] = *border;
        return Own(std::make_unique<Sprite>(std::move(name), texture, Rect(x, y, rw, rh),
                                            Vector2((*pivot)[0], (*pivot)[1]),
                                            Vector4(left, bottom, right, top)));
    }

    Handle<Texture> TextureOf(const Json& doc, AssetBundle& self) {
        const auto it = doc.find("texture");
        if (it == doc.end() || !it->is_string()) {
            failure = "no texture named";
            return {};
        }
        // Loading through the bundle caches the texture, so sprites and materials that name it
        // share one object.
        auto texture = self.Load<Texture>(it->get<std::string>(), AssetType::Texture);
        if (!texture) failure = "texture \"" + it->get<std::string>() + "\" is not in the bundle";
        return texture;
    }

    Handle<Object> MakeMaterial(const Json& doc, const std::string& name, AssetBundle& self) {
        // Tells apart a missing table, which counts as empty, and one of the wrong kind, which
        // gives null and fails the material below. The empty object is static because a pointer to
        // it leaves the lambda.
        auto table = [&](const char* key) -> const Json* {
            const auto it = doc.find(key);
            static const Json empty = Json::object();
            return it == doc.end() ? &empty : it->is_object() ? &*it : nullptr;
        };
        const Json *floats = table("floats"), *ints = table("ints"), *colors = table("colors"),
                   *vectors = table("vectors"), *textures = table("textures");
        const auto shader = doc.find("shader");
        if (shader == doc.end() || !shader->is_string() || !floats || !ints || !colors || !vectors ||
            !textures) {
            failure = "material has no shader or a bad property table";
            return {};
        }
        const std::string shaderName = shader->get<std::string>();
        // A shader of this bundle registers as it loads, so Find sees it even when nothing loaded it yet.
        if (self.Contains(shaderName, AssetType::Shader)) self.LoadAsset(shaderName, AssetType::Shader);
        // The material stays in a local pointer until its properties are set, so a bad value on
        // the way drops it before it reaches the store.
        auto material = std::make_unique<Material>(Shader::Find(shaderName), name);
        for (const auto& [key, v] : floats->items()) {
            // The comma expression sets the reason and then returns an empty handle. The same form
            // is used for the other failures below.
            if (!v.is_number()) return failure = "bad float " + key, Handle<Object>{};
            material->SetFloat(key, v.get<float>());
        }
        for (const auto& [key, v] : ints->items()) {
            if (!v.is_number_integer()) return failure = "bad int " + key, Handle<Object>{};
            material->SetInt(key, v.get<int>());
        }
        // Colours and vectors have the same layout of four numbers, so one loop reads both tables
        // and only the setter differs.
        for (const bool isColor : {true, false}) {
            for (const auto& [key, v] : (isColor ? colors : vectors)->items()) {
                // Floats4 looks a value up by key, so the bare value is wrapped in a small object
                // first. The key is present, so the fallback is not used.
                const auto value = Floats4(Json{{"v", v}}, "v", {});
                if (!value) return failure = "bad colour or vector " + key, Handle<Object>{};
                const auto [a, b, c, d] = *value;
                if (isColor)
                    material->SetColor(key, Color(a, b, c, d));
                else
                    material->SetVector(key, Vector4(a, b, c, d));
            }
        }
        for (const auto& [key, v] : textures->items()) {
            // Wrapped for the same reason, so TextureOf can check that the value is a string and
            // load it.
            auto texture = TextureOf(Json{{"texture", v}}, self);
            if (!texture) return {};
            material->SetTexture(key, texture);
        }
        return Own(std::move(material));
    }

    // Turns the payload into an object of the entry's type and passes it to Own. An empty handle
    // means failure, with the reason left in failure. The payload is taken by value so that text
    // and font assets can keep the bytes without a copy.
    Handle<Object> DecodePayload(const Entry& e, AssetBundle& self, std::vector<std::uint8_t> payload) {
        auto* bytes = &payload;
        std::string why;
        // Parses on demand, as only some types are JSON. Malformed text gives a discarded value,
        // which the is_object tests below turn away.
        auto json = [&]() { return Json::parse(bytes->begin(), bytes->end(), nullptr, false); };
        switch (e.type) {
            case AssetType::TextAsset:
                return Own(std::make_unique<TextAsset>(e.name, std::move(*bytes)));
            case AssetType::Font:
                return Own(std::make_unique<Font>(e.name, std::move(*bytes)));
            case AssetType::SkeletonData: {
                auto data = SkeletonData::FromJson(e.name, *bytes);
                if (!data) return failure = "skeleton data does not parse", Handle<Object>{};
                return Own(std::move(data));
            }
            case AssetType::Shader: {
                std::string source(bytes->begin(), bytes->end());
                // Property declarations are checked first, so a shader with bad ones does not
                // reach the build check.
                if (!ui::ParseShaderProperties(source, why))
                    return failure = "bad property declaration: " + why, Handle<Object>{};
                if (const ShaderCheck& check = CurrentShaderCheck())
                    if (auto error = check(source))
                        return failure = "its program does not build: " + *error, Handle<Object>{};
                // Registration comes after Own because it takes the handle, and after both checks,
                // so a shader that failed them cannot be found by name.
                auto shader = Own(std::make_unique<Shader>(e.name, std::move(source)));
                Shader::Register(shader);
                return shader;
            }
            case AssetType::Texture: {
                auto texture = detail::DecodeImage(*bytes, e.name, why);
                if (!texture) return failure = why, Handle<Object>{};
                return Own(std::move(texture));
            }
            case AssetType::AudioClip: {
                auto clip = audio::DecodeClip(*bytes, e.name, why);
                if (!clip) return failure = why, Handle<Object>{};
                return Own(std::move(clip));
            }
            case AssetType::Manifest: {
                auto graph = BundleManifest::Parse(
                    std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), &why);
                if (!graph) return failure = why, Handle<Object>{};
                return Own(std::make_unique<BundleManifest>(e.name, *graph));
            }
            case AssetType::Sprite: {
                const Json doc = json();
                if (!doc.is_object()) return failure = "sprite is not a JSON object", Handle<Object>{};
                auto texture = TextureOf(doc, self);
                if (!texture) return {};
                return MakeSprite(doc, e.name, texture);
            }
            case AssetType::SpriteAtlas: {
                const Json doc = json();
                if (!doc.is_object() || !doc.value("sprites", Json()).is_array())
                    return failure = "atlas has no sprite list", Handle<Object>{};
                // The texture is loaded once, before the sprites, because each sprite's rect is
                // checked against its size.
                auto texture = TextureOf(doc, self);
                if (!texture) return {};
                std::vector<Handle<Sprite>> sprites;
                for (const auto& s : doc["sprites"]) {
                    if (!s.is_object() || !s.value("name", Json()).is_string())
                        return failure = "atlas sprite has no name", Handle<Object>{};
                    auto sprite = MakeSprite(s, s["name"].get<std::string>(), texture);
                    if (!sprite) return {};
                    sprites.push_back(sprite);
                }
                return Own(std::make_unique<SpriteAtlas>(e.name, std::move(sprites)));
            }
            case AssetType::Material: {
                const Json doc = json();
                if (!doc.is_object()) return failure = "material is not a JSON object", Handle<Object>{};
                return MakeMaterial(doc, e.name, self);
            }
            case AssetType::Template: {
                // The template receives a handle to the bundle, not a pointer. It can outlive a
                // bundle unloaded without its objects, and the handle then reads empty.
                auto parsed = detail::ParseTemplate(*bytes, e.name, Handle<AssetBundle>(&self), why);
                if (!parsed) return failure = why, Handle<Object>{};
                return Own(std::move(parsed));
            }
        }
        return {};
    }
};

// The base class is built before the members, so the name is read from impl before impl is moved
// away.
AssetBundle::AssetBundle(std::unique_ptr<Impl> impl) : Object(impl->source), impl_(std::move(impl)) {}

// Removes the raw pointer from the open list, so the list does not refer to a destroyed bundle
// whichever way it is released.
AssetBundle::~AssetBundle() {
    OpenBundles().erase(Id());
}

// The common end of the three ways to open. On failure impl is dropped, which closes the archive,
// and the message goes to the log and to the caller if one was asked for.
Handle<AssetBundle> AssetBundle::Open(std::unique_ptr<Impl> impl, std::string* error) {
    if (impl->zip && impl->ReadIndex()) {
        // The store owns the bundle from here on, and the open list only points at it.
        auto* bundle = detail::Adopt(std::unique_ptr<AssetBundle>(new AssetBundle(std::move(impl))));
        OpenBundles().emplace(bundle->Id(), bundle);
        // Effects find shaders by name as soon as their bundle is open, before anything loads them.
        bundle->LoadAllAssets(AssetType::Shader);
        return bundle;
    }
    const std::string message = "AssetBundle " + impl->source + ": " + impl->failure;
    LogError(message);
    if (error) *error = message;
    return {};
}

Handle<AssetBundle> AssetBundle::OpenFromFile(const std::filesystem::path& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->source = path.string();
    int code = 0;
    // ZIP_CHECKCONS asks libzip for stricter consistency checks, so a damaged archive is more
    // likely to be refused here than at a later load.
    impl->zip.reset(zip_open(impl->source.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!impl->zip) {
        zip_error_t why;
        zip_error_init_with_code(&why, code);
        impl->failure = std::string("not a readable archive: ") + zip_error_strerror(&why);
        zip_error_fini(&why);
    }
    return Open(std::move(impl), error);
}

// Keeps the archive in memory for as long as the bundle is open, since entries are read from it on
// demand.
Handle<AssetBundle> AssetBundle::OpenFromBytes(std::vector<std::uint8_t> bytes, std::string name,
                                               std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->source = std::move(name);
    impl->bytes = std::move(bytes);
    zip_error_t why;
    zip_error_init(&why);
    // The 0 tells libzip not to free the buffer. It points into impl->bytes, so the bytes are
    // moved there first and must not change afterwards.
    zip_source_t* source = zip_source_buffer_create(impl->bytes.data(), impl->bytes.size(), 0, &why);
    if (source) {
        impl->zip.reset(zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &why));
        // A successful open takes over the source. After a failed one it still belongs to this
        // function.
        if (!impl->zip) zip_source_free(source);
    }
    if (!impl->zip) impl->failure = std::string("not a readable archive: ") + zip_error_strerror(&why);
    zip_error_fini(&why);
    return Open(std::move(impl), error);
}

Handle<AssetBundle> AssetBundle::OpenFromRequest(const web::WebRequest& request, std::string* error) {
    // The bundle is named, and logged, by its address without credentials or query values.
    const std::string address = web::LoggableAddress(request.Url());
    // Only a finished request without an error has bytes to open. The other two cases get separate
    // messages below.
    if (request.IsDone() && request.Error().empty()) return OpenFromBytes(request.Bytes(), address, error);
    const std::string message = "AssetBundle " + address + ": " +
                                (request.IsDone() ? "download failed: " + std::string(request.Error())
                                                  : std::string("download is not finished"));
    LogError(message);
    if (error) *error = message;
    return {};
}

// Compares file names without their folder. If two open bundles share one, the lower object id
// wins.
Handle<AssetBundle> AssetBundle::FindOpen(std::string_view fileName) {
    for (const auto& [id, bundle] : OpenBundles())
        if (bundle->FileName() == fileName) return bundle;
    return {};
}

// Cuts the query and fragment off before looking for the last slash, as they may contain slashes
// too. "data/ui.pak?from=a/b" gives "ui.pak".
std::string AssetBundle::FileName() const {
    const std::string_view source = impl_->source;
    const std::string_view path = source.substr(0, source.find_first_of("?#"));
    const auto slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

// Follows the index order and covers every type, so a name used by two types appears twice.
std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const auto& e : impl_->entries) names.push_back(e.name);
    return names;
}

bool AssetBundle::Contains(std::string_view name, AssetType type) const {
    return impl_->Find(name, type) != nullptr;
}

// Loads an asset once and then returns the same handle for as long as the asset lives. A name the
// bundle does not list gives an empty handle without a log line, while a listed asset that fails
// to decode is logged with its reason.
Handle<Object> AssetBundle::LoadAsset(std::string_view name, AssetType type) {
    const auto key = std::pair{type, std::string(name)};
    // A handle whose asset was destroyed is not returned; the entry is decoded again and replaces
    // it in the cache.
    if (auto it = impl_->loaded.find(key); it != impl_->loaded.end() && it->second) return it->second;
    const Impl::Entry* entry = impl_->Find(name, type);
    // A sprite without an entry of its own may still be part of an atlas. One with its own entry
    // takes precedence.
    if (!entry && type == AssetType::Sprite) return LoadSpriteFromAtlases(name);
    if (!entry) return {};
    Handle<Object> asset = impl_->Decode(*entry, *this);
    if (!asset) {
        LogError("AssetBundle " + impl_->source + ": " + std::string(ToString(type)) + " \"" +
                 std::string(name) + "\" does not load: " + impl_->failure);
        return {};
    }
    impl_->loaded[key] = asset;
    return asset;
}

// Loads the bundle's atlases, then takes the first sprite of that name in index order. It is
// cached under the name, so the next request skips the search.
Handle<Object> AssetBundle::LoadSpriteFromAtlases(std::string_view name) {
    for (const auto& atlas : LoadAllAssets(AssetType::SpriteAtlas)) {
        Handle<Sprite> sprite = atlas.Cast<SpriteAtlas>()->GetSprite(name);
        if (!sprite) continue;
        impl_->loaded[{AssetType::Sprite, std::string(name)}] = sprite;
        return sprite;
    }
    return {};
}

// Returns the assets that loaded, in index order. One that fails is logged by LoadAsset and left
// out, so the result can be shorter than the list in the index.
std::vector<Handle<Object>> AssetBundle::LoadAllAssets(AssetType type) {
    std::vector<Handle<Object>> out;
    for (std::size_t i = 0; i < impl_->entries.size(); ++i) {
        if (impl_->entries[i].type != type) continue;
        if (auto asset = LoadAsset(impl_->entries[i].name, type)) out.push_back(asset);
    }
    return out;
}

// With false, the loaded assets stay in the store and their handles keep working, but this bundle
// no longer destroys them. With true, those destroyed earlier are passed over, as their handles
// read empty.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (unloadAllLoadedObjects)
        for (const auto& asset : impl_->owned) Asset::Destroy(asset);
    detail::Release(Id());  // destroys this object: nothing may touch it afterwards
}

// Takes the first bundle anew each time, because Unload removes it from the list and would
// invalidate an iterator. The loop ends because each destructor erases its own entry.
void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    while (!OpenBundles().empty()) OpenBundles().begin()->second->Unload(unloadAllLoadedObjects);
}

// Applies to shaders decoded from now on. Opening a bundle loads its shaders at once, so the check
// has to be set before that to cover them, and an empty one turns checking off.
void SetShaderCheck(ShaderCheck check) {
    CurrentShaderCheck() = std::move(check);
}

}  // namespace platform::bundle
