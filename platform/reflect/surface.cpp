/*
 * Turns the contents of the Registry into Markdown, reading it afresh on each call and changing
 * nothing in it. SurfaceText sorts classes and leftover enums into modules, then hands each class
 * to ClassText, which appends to one growing string; Parameters and DefaultText supply the
 * signatures. TemplateClassesText builds a separate table from the same registry. Classes and
 * module-level enums are sorted by name before printing, so the order in which they were
 * registered does not show.
 */
#include "platform/reflect/surface.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <vector>

#include "platform/reflect/registry.h"

namespace platform::reflect {
namespace {

// Without a format argument, to_chars writes the shortest digits that read back as the same
// double, so 0.1 gives "0.1" and 1.0 gives "1". That fits in 32 characters for every double. No
// terminating null is written, so the string must end at r.ptr.
std::string NumberText(double d) {
    char buffer[32];
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, d);
    return std::string(buffer, r.ptr);
}

// A default argument as a script would write it.
std::string DefaultText(const Value& v) {
    switch (v.Kind()) {
        case ValueKind::Nil:
            return "nil";
        case ValueKind::Bool:
            return *v.As<bool>() ? "true" : "false";
        case ValueKind::Integer:
            return std::to_string(*v.As<std::int64_t>());
        case ValueKind::Number:
            return NumberText(*v.As<double>());
        case ValueKind::String:
            return "\"" + *v.As<std::string>() + "\"";
        case ValueKind::Enum: {
            const EnumValue& e = *v.As<EnumValue>();
            const EnumInfo* info = Registry::FindEnum(e.type);
            const std::string_view name = info ? info->NameOf(e.value) : std::string_view();
            // An enum type that is not registered, or a value without a name, falls back to the
            // bare number. A non-empty name implies that info is set, so the dereference holds.
            return name.empty() ? std::to_string(e.value) : info->fullName + "." + std::string(name);
        }
        case ValueKind::List:
            return v.As<Value::List>()->empty() ? "{}" : "a list";
        case ValueKind::Map:
            return v.As<Value::Map>()->Empty() ? "{}" : "a table";
        // The remaining kinds show no contents: a Vector2 default reads "Vector2", and an object
        // reference gives its class name where one is registered.
        default:
            return Describe(v);
    }
}

// Defaults belong to the trailing parameters, so defaults[0] goes with params[required], and
// s.defaults must hold an entry for each one from there on. With two parameters, one required, the
// text is "(A[, B = 1])"; with none required it is "([A = 1, B = 2])".
std::string Parameters(const Signature& s) {
    std::string text = "(";
    const std::size_t required = s.Required();
    for (std::size_t i = 0; i < s.params.size(); ++i) {
        if (i == required) text += "[";
        if (i > 0) text += ", ";
        text += s.params[i]->Name();
        if (i >= required) text += " = " + DefaultText(s.defaults[i - required]);
    }
    // Matches the bracket opened at i == required, an index the loop reaches only when some
    // parameter has a default.
    if (required < s.params.size()) text += "]";
    return text + ")";
}

std::string_view AccessText(Access a) {
    switch (a) {
        case Access::Read:
            return "read-only";
        case Access::Write:
            return "write-only";
        case Access::ReadWrite:
            break;
    }
    return "read-write";
}

// The label comes from the caller: the short name under a class heading, the full name under a
// module heading.
std::string EnumLine(const EnumInfo& e, std::string_view label) {
    std::string text = "- enum `" + std::string(label) + "`:";
    for (std::size_t i = 0; i < e.values.size(); ++i)
        text += (i ? ", " : " ") + e.values[i].first + " = " + std::to_string(e.values[i].second);
    return text + "\n";
}

// Only the class's own fields and methods are listed; the base is merely named in the heading.
void ClassText(const ClassInfo& c, std::string& out) {
    out += "#### `" + c.FullName() + "`";
    if (c.Base()) out += " : `" + c.Base()->FullName() + "`";
    out += "\n\n";
    if (c.IsComponent()) out += c.CanCreate() ? "- component, templates can place it\n" : "- component\n";
    for (const ConstructorInfo& k : c.Constructors())
        out += "- constructor `" + c.Name() + Parameters(k) + "`\n";
    for (const FieldInfo& f : c.OwnFields())
        out += std::string("- ") + (f.isStatic ? "static " : "") + (f.isProperty ? "property" : "field") +
               " `" + f.name + "`: " + f.type->Name() + ", " + std::string(AccessText(f.access)) + "\n";
    for (const MethodInfo& m : c.OwnMethods())
        for (const Overload& o : m.overloads)
            out += std::string("- ") + (m.isStatic ? "static " : "") + "method `" + m.name + Parameters(o) +
                   "`\n";
    // An enum can be in c.Enums() and also carry this class as its module; the std::find test in
    // the second loop keeps it from being printed twice.
    for (const EnumInfo* e : c.Enums()) out += EnumLine(*e, e->name);
    // Enums registered on their own under this class's name belong to it too.
    for (const EnumInfo* e : Registry::Enums())
        if (e->module == c.FullName() && std::find(c.Enums().begin(), c.Enums().end(), e) == c.Enums().end())
            out += EnumLine(*e, e->name);
    out += "\n";
}

bool ByFullName(const ClassInfo* a, const ClassInfo* b) {
    return a->FullName() < b->FullName();
}

}  // namespace

std::string SurfaceText() {
    // The module of each class; an enum whose module names no class lists under its module.
    std::map<std::string, std::vector<const ClassInfo*>> classes;
    for (const ClassInfo* c : Registry::Classes()) classes[c->Module()].push_back(c);
    // Enums whose module is a registered class are left out here because ClassText prints them
    // under that class.
    std::map<std::string, std::vector<const EnumInfo*>> enums;
    for (const EnumInfo* e : Registry::Enums())
        if (!Registry::Find(e->module)) enums[e->module].push_back(e);
    std::vector<std::string> modules;
    for (const auto& [name, list] : classes) modules.push_back(name);
    // A module holding only enums still needs a heading, while one already added for its classes
    // must not appear twice.
    for (const auto& [name, list] : enums)
        if (!classes.contains(name)) modules.push_back(name);
    std::sort(modules.begin(), modules.end());  // "" (the global module) sorts first

    std::string out;
    for (const std::string& module : modules) {
        out += module.empty() ? "### Global module\n\n" : "### Module `" + module + "`\n\n";
        if (const auto it = enums.find(module); it != enums.end()) {
            std::vector<const EnumInfo*> list = it->second;
            std::sort(list.begin(), list.end(),
                      [](const EnumInfo* a, const EnumInfo* b) { return a->fullName < b->fullName; });
            for (const EnumInfo* e : list) out += EnumLine(*e, e->fullName);
            out += "\n";
        }
        if (const auto it = classes.find(module); it != classes.end()) {
            std::vector<const ClassInfo*> list = it->second;
            std::sort(list.begin(), list.end(), ByFullName);
            for (const ClassInfo* c : list) ClassText(*c, out);
        }
    }
    return out;
}

std::string TemplateClassesText() {
    std::vector<const ClassInfo*> list;
    for (const ClassInfo* c : Registry::Classes())
        if (c->IsComponent() && c->CanCreate()) list.push_back(c);
    std::sort(list.begin(), list.end(), ByFullName);
    std::string out = "| Class | Fields a template can set |\n|---|---|\n";
    for (const ClassInfo* c : list) {
        std::string fields;
        for (const FieldInfo* f : c->AllFields()) {
            // A class whose fields are all skipped here keeps its row, with "none" in the second
            // column.
            if (f->isStatic || !f->CanWrite()) continue;
            // The right-hand parentheses build a std::string first; without them two character
            // pointers would be added, which does not compile.
            fields += (fields.empty() ? "" : ", ") + ("`" + f->name + "` (" + f->type->Name() + ")");
        }
        out += "| `" + c->FullName() + "` | " + (fields.empty() ? "none" : fields) + " |\n";
    }
    return out;
}

}  // namespace platform::reflect
