/*
 * Holds the dependency graph between bundles, reads and writes it as JSON, and answers which
 * bundles another one needs. Parse turns text into a graph and passes it to Check, which sorts the
 * lists and rejects unknown names and cycles. The constructor expects a graph that went through
 * Check, since the later lookups and the ordering rely on it. Full dependency lists are worked out
 * on first request and kept.
 */
#include "platform/bundle/manifest.h"
#include "platform/core/path_safety.h"

#include <algorithm>
#include <queue>
#include <set>

#include <nlohmann/json.hpp>

namespace platform::bundle {
namespace {
constexpr int kManifestVersion = 1;
// A manifest names at most this many bundles.
constexpr std::size_t kMaxBundles = 10000;
// The getters return references, so unknown bundles need a list that outlives the call.
const std::vector<std::string> kNone;

// Kahn's algorithm over the dependency closure of one bundle, smallest name first among the ready ones.
// Its cost grows with the closure's size, never with the rest of the manifest.
std::vector<std::string> OrderedClosure(const BundleManifest::Graph& graph, const std::string& bundle) {
    // For a depending on b and c, and b on d, the closure is b, c, d without a itself. Bundles c
    // and d start ready; c goes first, then d, which frees b, so the order is c, d, b.
    std::set<std::string_view> closure;
    std::vector<std::string_view> stack(graph.at(bundle).begin(), graph.at(bundle).end());
    while (!stack.empty()) {
        const std::string_view name = stack.back();
        stack.pop_back();
        if (!closure.insert(name).second) continue;
        // The find cannot miss here: Check made sure that every dependency is a key of the graph.
        for (const auto& dep : graph.find(name)->second) stack.push_back(dep);
    }
    std::map<std::string_view, int> waiting;  // unplaced dependencies of each member
    std::map<std::string_view, std::vector<std::string_view>> dependants;
    for (const std::string_view name : closure) {
        const auto& deps = graph.find(name)->second;
        waiting[name] = int(deps.size());
        for (const auto& dep : deps) dependants[dep].push_back(name);
    }
    std::priority_queue<std::string_view, std::vector<std::string_view>, std::greater<>> ready;
    for (const auto& [name, count] : waiting)
        if (count == 0) ready.push(name);
    std::vector<std::string> order;
    order.reserve(closure.size());
    while (!ready.empty()) {
        const std::string_view name = ready.top();
        ready.pop();
        for (const std::string_view d : dependants[name])
            if (--waiting[d] == 0) ready.push(d);
        order.emplace_back(name);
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
        // Sorting first lets unique drop repeats, since it only removes equal neighbours.
        std::sort(deps.begin(), deps.end());
        deps.erase(std::unique(deps.begin(), deps.end()), deps.end());
        for (const auto& dep : deps) {
            if (!graph.contains(dep))
                return fail("bundle \"" + name + "\" depends on unknown \"" + dep + "\"");
            if (dep == name) return fail("bundle \"" + name + "\" depends on itself");
        }
    }
    // Depth-first search with colours finds any cycle; a cycle would make loading wait for ever. The
    // search keeps its own stack: a chain of thousands of bundles must not exhaust the thread's.
    std::map<std::string_view, int> colour;  // 0 new, 1 on the path, 2 done
    struct Step {
        std::string_view name;
        std::size_t next;  // the dependency to look at next
    };
    std::vector<Step> path;
    for (const auto& [root, rootDeps] : graph) {
        if (colour[root] != 0) continue;
        colour[root] = 1;
        path.push_back({root, 0});
        while (!path.empty()) {
            // This reference dies at the push_back or pop_back below, so next is advanced and the
            // colour set before the path changes.
            Step& step = path.back();
            const auto& deps = graph.find(step.name)->second;
            if (step.next == deps.size()) {
                colour[step.name] = 2;
                path.pop_back();
                continue;
            }
            const std::string& dep = deps[step.next++];
            int& state = colour[dep];
            // Colour 1 means dep is still on the current path: with a needing b and b needing a,
            // the search from a meets a again at b and fails.
            if (state == 1) return fail("dependency cycle through \"" + dep + "\"");
            if (state == 0) {
                state = 1;
                path.push_back({dep, 0});
            }
        }
    }
    return graph;
}

BundleManifest::BundleManifest(std::string name, Graph checked)
    : Asset(AssetType::Manifest, std::move(name)), graph_(std::move(checked)) {
    all_.reserve(graph_.size());
    for (const auto& [bundle, deps] : graph_) all_.push_back(bundle);
}

const std::vector<std::string>& BundleManifest::GetDirectDependencies(std::string_view bundle) const {
    const auto it = graph_.find(bundle);
    return it == graph_.end() ? kNone : it->second;
}

// A closure is computed once per bundle and then served from closures_; unknown bundles get the
// empty list and are not recorded.
const std::vector<std::string>& BundleManifest::GetAllDependencies(std::string_view bundle) const {
    if (const auto known = closures_.find(bundle); known != closures_.end()) return known->second;
    const auto it = graph_.find(bundle);
    if (it == graph_.end()) return kNone;
    return closures_.emplace(it->first, OrderedClosure(graph_, it->first)).first->second;
}

std::string BundleManifest::Serialize(const Graph& graph) {
    nlohmann::json bundles = nlohmann::json::object();
    // A bundle without dependencies still gets an entry with an empty list, as Check accepts only
    // dependencies that are keys.
    for (const auto& [name, deps] : graph) bundles[name] = deps;
    return nlohmann::json{{"version", kManifestVersion}, {"bundles", bundles}}.dump(1) + "\n";
}

// Every failure, including one from Check, comes back as nullopt with the prefix "manifest: " on
// its reason.
std::optional<BundleManifest::Graph> BundleManifest::Parse(std::string_view text, std::string* error) {
    auto fail = [&](std::string why) -> std::optional<Graph> {
        if (error) *error = "manifest: " + why;
        return std::nullopt;
    };
    // The false turns exceptions off, so malformed text gives a discarded value instead of
    // throwing.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) return fail("not a JSON object");
    const auto version = doc.find("version");
    if (version == doc.end() || !version->is_number_integer() || *version != kManifestVersion)
        return fail("unsupported version");
    const auto bundles = doc.find("bundles");
    if (bundles == doc.end() || !bundles->is_object()) return fail("\"bundles\" is not an object");
    if (bundles->size() > kMaxBundles) return fail("too many bundles");
    Graph graph;
    for (const auto& [name, deps] : bundles->items()) {
        if (!deps.is_array()) return fail("dependencies of \"" + name + "\" are not a list");
        // Creates the key even when the list is empty, so that other bundles can name this one as
        // a dependency.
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
