// Template documents: the tree reader, and every field value it keeps converted as the loader would.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/bundle/template.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace platform::bundle;
    std::string error;
    const std::optional<TemplateTree> tree = ParseTemplateTree({data, size}, error);
    if (!tree) {
        if (error.empty()) std::abort();  // a refusal always says why
        return 0;
    }
    if (tree->nodes.empty() || tree->nodes.front().parent != -1) std::abort();
    for (std::size_t i = 0; i < tree->nodes.size(); ++i) {
        const TemplateNode& node = tree->nodes[i];
        // Depth-first order: parents come first and know their children.
        if (i > 0 && (node.parent < 0 || std::size_t(node.parent) >= i)) std::abort();
        for (const int child : node.children) {
            if (child <= int(i) || std::size_t(child) >= tree->nodes.size() ||
                tree->nodes[child].parent != int(i))
                std::abort();
        }
        for (const TemplateComponent& component : node.components) {
            for (const auto& [name, value] : component.fields) static_cast<void>(ToReflectValue(value));
        }
    }
    return 0;
}
