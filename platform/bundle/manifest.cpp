#include "platform/bundle/manifest.h"
#include "platform/core/path_safety.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <set>

#include <nlohmann/json.hpp>

namespace platform::bundle {
namespace {
constexpr int kManifestVersion = 1;
// Bounds the depth of the cycle search and the size of the closures.
constexpr std::size_t kMaxBundles = 10000;
const std::vector<std::string> kNone;

// Kahn's algorithm over the dependency closure of one bundle, smallest name first among the ready ones.
std::vector<std::string> OrderedClosure(const BundleManifest::Graph& graph, const std::string& bundle) {
    std::set<std::string> closure;
    std::vector<std::string> stack = graph.at(bundle);
    while (!stack.empty()) {
        std::string name = std::move(stack.back());
        stack.pop_back();
        if (!closure.insert(name).second) continue;
        for (const auto& dep : graph.at(name)) stack.push_back(dep);
    }
    std::map<std::string, int> waiting;  // unplaced dependencies of each member
    std::map<std::string, std::vector<std::string>> dependants;
    for (const auto& name : closure) {
        waiting[name] = int(graph.at(name).size());
        for (const auto& dep : graph.at(name)) dependants[dep].push_back(name);
    }
    std::priority_queue<std::string, std::vector<std::string>, std::greater<>> ready;
    for (const auto& [name, count] : waiting)
        if (count == 0) ready.push(name);
    std::vector<std::string> order;
    while (!ready.empty()) {
        std::string name = ready.top();
        ready.pop();
        for (const auto& d : dependants[name])
            if (--waiting[d] == 0) ready.push(d);
        order.push_back(std::move(name));
    }
    return order;
}
}  // namespace

std::optional<BundleManifest::Graph> BundleManifest::Check(Graph graph, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Graph> {
        if (error) *error = std::move(why);
        return std::nullopt;
    };
    for (auto& [name, deps] : graph) {
        if (!platform::IsSafeRelativePath(name)) return fail("unsafe bundle name \"" + name + "\"");
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        for (const auto& dep : deps) {
            if (!graph.contains(dep))
                return fail("bundle \"" + name + "\" depends on unknown \"" + dep + "\"");
            if (dep == name) return fail("bundle \"" + name + "\" depends on itself");
        }
    }
    // Depth-first search with colours finds any cycle; a cycle would make loading wait for ever.
    std::map<std::string, int> colour;  // 0 new, 1 on the path, 2 done
    std::function<std::optional<std::string>(const std::string&)> visit =
        [&](const std::string& name) -> std::optional<std::string> {
        colour[name] = 1;
        for (const auto& dep : graph.at(name)) {
            if (colour[dep] == 1) return dep;
            if (colour[dep] == 0)
                if (auto cycle = visit(dep)) return cycle;
        }
        colour[name] = 2;
        return std::nullopt;
    };
    for (const auto& [name, deps] : graph)
        if (colour[name] == 0)
            if (auto at = visit(name)) return fail("dependency cycle through \"" + *at + "\"");
    return graph;
}

BundleManifest::BundleManifest(std::string name, const Graph& checked)
    : Asset(AssetType::Manifest, std::move(name)) {
    for (const auto& [bundle, deps] : checked) {
        all_.push_back(bundle);
        entries_[bundle] = Entry{deps, OrderedClosure(checked, bundle)};
    }
}

const BundleManifest::Entry* BundleManifest::Find(std::string_view bundle) const {
    auto it = entries_.find(bundle);
    return it == entries_.end() ? nullptr : &it->second;
}

const std::vector<std::string>& BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? e->direct : kNone;
}

const std::vector<std::string>& BundleManifest::GetAllDependencies(std::string_view bundle) const {
    const Entry* e = Find(bundle);
    return e ? e->all : kNone;
}

std::string BundleManifest::Serialize(const Graph& graph) {
    nlohmann::json bundles = nlohmann::json::object();
    for (const auto& [name, deps] : graph) bundles[name] = deps;
    return nlohmann::json{{"version", kManifestVersion}, {"bundles", bundles}}.dump(1) + "\n";
}

std::optional<BundleManifest::Graph> BundleManifest::Parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Graph> {
        if (error) *error = "manifest: " + why;
        return std::nullopt;
    };
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || version->get<int>() != kManifestVersion)
        return fail("unsupported version");
    const auto bundles = doc.find("bundles");
    if (bundles == doc.end() || !bundles->is_object()) return fail("\"bundles\" is not an object");
    if (bundles->size() > kMaxBundles) return fail("too many bundles");
    Graph graph;
    for (const auto& [name, deps] : bundles->items()) {
        if (!deps.is_array()) return fail("dependencies of \"" + name + "\" are not a list");
        auto& out = graph[name];
        for (const auto& dep : deps) {
            if (!dep.is_string()) return fail("a dependency of \"" + name + "\" is not a name");
            out.push_back(dep.get<std::string>());
        }
    }
    std::string why;
    auto checked = Check(std::move(graph), &why);
    if (!checked) return fail(why);
    return checked;
}

}  // namespace platform::bundle
