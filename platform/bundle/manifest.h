#pragma once
// The dependency manifest: the asset "AssetBundleManifest" of a main bundle (whose file has no extension).

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/bundle/assets.h"

namespace platform::bundle {

// Bundles are named by their file names ("login.qab", "lua_logic.qab"), as the asset manager keys them.
class BundleManifest final : public Asset {
public:
    // name -> direct dependencies.
    using Graph = std::map<std::string, std::vector<std::string>, std::less<>>;

    // Checks and resolves a graph: every name safe, every dependency listed, no bundle depending on
    // itself directly or through others. Nothing, and the reason in *error, when it does not hold.
    static std::optional<Graph> Check(Graph graph, std::string* error);

    BundleManifest(std::string name, Graph checked);

    // Every bundle name, sorted.
    const std::vector<std::string>& GetAllAssetBundles() const { return all_; }
    // The dependencies named for the bundle, sorted; empty for an unknown bundle.
    const std::vector<std::string>& GetDirectDependencies(std::string_view bundle) const;
    // Every bundle the bundle needs, directly or not: each one after its own dependencies, ties by name;
    // empty for an unknown bundle. Worked out on the first request for that bundle and kept, so a long
    // chain costs only for the bundles actually asked about. Main thread only.
    const std::vector<std::string>& GetAllDependencies(std::string_view bundle) const;

    // The manifest document: {"version": 1, "bundles": {"<name>": ["<dependency>", ...], ...}}.
    static std::string Serialize(const Graph& graph);
    // Reads a manifest document into a checked graph; nothing and the reason in *error otherwise.
    static std::optional<Graph> Parse(std::string_view text, std::string* error);

private:
    Graph graph_;
    std::vector<std::string> all_;
    // References handed out stay valid: map nodes never move.
    mutable std::map<std::string, std::vector<std::string>, std::less<>> closures_;
};

}  // namespace platform::bundle
