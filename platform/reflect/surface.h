#pragma once
// The registered surface as text, for `corvix api` and the generated parts of the documentation.
//
// Classes are grouped by module (the global namespace first, then modules by name) and sorted by name
// inside a module; members keep their registration order. The text is Markdown and depends only on what
// is registered, so two runs over the same registrations give the same bytes.

#include <string>

namespace platform::reflect {

// Every module with its classes and enums: each class's base, whether it is a component and templates
// can place it, its constructors for scripts, fields and properties (type, read/write rule, static or not),
// methods (one line per overload with its parameter types, defaulted ones in brackets) and nested enums with
// their values.
std::string SurfaceText();

// The classes a template may place (components that can be created), each with the instance fields and
// properties a template can set and their types.
std::string TemplateClassesText();

}  // namespace platform::reflect
