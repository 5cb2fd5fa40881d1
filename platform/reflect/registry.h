#pragma once
// The reflection registry: one description per bound class, read by the Lua binding and the template loader.
//
// A class describes itself once, next to its definition:
//
//     void WrapScroll::Describe(reflect::ClassBuilder<WrapScroll>& c) {
//         c.Name("WrapScroll")
//          .Base<DragInterface>()
//          .Field("enableDrag", &WrapScroll::enableDrag)
//          .Method("ScrollToIndex", &WrapScroll::ScrollToIndex, reflect::Defaults(false, 2.0f));
//     }
//
// Each library registers its classes with explicit Register<T>() calls in its own RegisterClasses(), which
// start-up calls before the frame loop starts; afterwards the registry is only read. Everything bound must
// derive from platform::Object; value types (math structs) are built-in Value kinds instead. A component
// class that names no base gets the engine component ("Engine.Component") as its base.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/component.h"
#include "platform/reflect/convert.h"
#include "platform/reflect/value.h"

namespace platform::reflect {

class ClassInfo;
template <class T>
const ClassInfo& Register();
namespace detail {
// Indexes a described class by name and computes its full field list; logs when the name is taken.
void EndClass(ClassInfo& info);
}  // namespace detail

enum class Access { Read = 1, Write = 2, ReadWrite = 3 };

// How an accessor or invoker takes `self`. Check tests its class: a null object or one of another class is
// an error. Known takes it as an instance of the owning class (or of one derived from it) without a test;
// the caller has made sure of that, for example through ClassInfo::IsA on the object's registered class.
enum class SelfCheck { Check, Known };

// A field (data member) or property (getter and/or setter), instance or static.
struct FieldInfo {
    std::string name;
    std::string qualifiedName;  // "Module.Class.name", for error texts
    const ClassInfo* owner = nullptr;
    const TypeInfo* type = nullptr;
    Access access = Access::ReadWrite;
    bool isProperty = false;
    bool isStatic = false;

    bool CanRead() const { return int(access) & int(Access::Read); }
    bool CanWrite() const { return int(access) & int(Access::Write); }
    // The current value. `self` is ignored for statics; an error when it is null or of another class, or
    // the member cannot be read.
    Result<Value> Read(const Object* self) const;
    // Converts and stores `value`. An error (nothing changed) when the value does not convert, `self` is
    // wrong, the member cannot be written, or a setter throws.
    Result<void> Write(Object* self, const Value& value) const;

    // Read and Write without Values: the value goes to `out`, or comes from argument 0 of `value`. False
    // with `error` set (the texts of Read and Write) on failure; nothing is written to `out` then.
    bool ReadTo(const Object* self, ResultSink& out, std::string& error,
                SelfCheck check = SelfCheck::Check) const;
    bool WriteFrom(Object* self, const ArgSource& value, std::string& error,
                   SelfCheck check = SelfCheck::Check) const;

    // Accessors behind Read and Write; set by ClassBuilder. `get` and `set` go through `getTo` and
    // `setFrom`, which the builder instantiates for the member's C++ type.
    std::function<Result<Value>(const Object* self)> get;
    std::function<Result<void>(Object* self, const Value&)> set;
    std::function<bool(const Object* self, SelfCheck check, ResultSink& out, std::string& error)> getTo;
    std::function<bool(Object* self, SelfCheck check, const ArgSource& value, std::string& error)> setFrom;
    // Copyable data members only: assigns the C++ value from one object of the class to another (cloning).
    std::function<void(const Object& from, Object& to)> copy;
};

// One signature of a method or constructor: parameter types and the values of trailing defaults.
struct Signature {
    std::vector<const TypeInfo*> params;
    std::vector<Value> defaults;  // for the last defaults.size() parameters
    std::size_t Required() const { return params.size() - defaults.size(); }
    // How well the arguments fit: -1 when their count is wrong or one does not convert, else the sum of 2
    // per argument of the exact kind and 1 per converted one.
    int Fit(const ArgSource& args) const;
};

struct Overload : Signature {
    // Reads the arguments straight from a source and writes the result (nil for void) to a sink, typed
    // for the bound function. False with `error` set on failure, with the texts of `invoke`.
    using ArgsInvoke =
        std::function<bool(Object* self, SelfCheck check, const ArgSource& args,
                           std::span<const Value> defaults, ResultSink& out, std::string& error)>;
    ArgsInvoke invokeArgs;
    // The same call over Values (goes through invokeArgs).
    std::function<Result<Value>(Object* self, std::span<const Value> args, std::span<const Value> defaults)>
        invoke;
};

// A method name with its overloads, in registration order.
struct MethodInfo {
    std::string name;
    std::string qualifiedName;
    const ClassInfo* owner = nullptr;
    bool isStatic = false;
    std::vector<Overload> overloads;

    // Picks the overload whose parameter count (defaults filled in) and types fit `args` best (exact kinds
    // before conversions; the first registered on a tie), converts and calls. Errors: no overload fits,
    // `self` is null or of another class (instance methods), or the method threw.
    Result<Value> Invoke(Object* self, std::span<const Value> args) const;
    // The same without Values: false with `error` set (the texts above) on failure.
    bool Invoke(Object* self, const ArgSource& args, ResultSink& out, std::string& error) const;
};

struct ConstructorInfo : Signature {
    std::function<Result<std::unique_ptr<Object>>(std::span<const Value> args,
                                                  std::span<const Value> defaults)>
        create;
};

struct EnumInfo {
    std::string fullName;  // "Module.Name", or the name alone in the global namespace
    std::string module;
    std::string name;
    std::type_index type;
    std::vector<std::pair<std::string, std::int64_t>> values;  // in registration order

    // The value with that name; nothing when none has it.
    std::optional<std::int64_t> ValueOf(std::string_view valueName) const;
    // The first name with that value; empty when none.
    std::string_view NameOf(std::int64_t value) const;
};

class ClassInfo {
public:
    explicit ClassInfo(std::type_index type) : type_(type) {}

    // "Corvix.AppConst"; just the name for classes in the global namespace.
    const std::string& FullName() const { return fullName_; }
    const std::string& Module() const { return module_; }  // empty for the global namespace
    const std::string& Name() const { return name_; }
    std::type_index Type() const { return type_; }
    const ClassInfo* Base() const { return base_; }
    // True when this class is `other` or derives from it.
    bool IsA(const ClassInfo& other) const;

    // Whether Create() can make an instance (the class is concrete and default-constructible).
    bool CanCreate() const { return factory_ != nullptr; }
    // Whether instances are components (templates place them on scene objects).
    bool IsComponent() const { return isComponent_; }
    // A new default-constructed instance; nullptr (and a log line) when the class cannot be created.
    std::unique_ptr<Object> Create() const;
    // Constructors declared for scripts; picks one like MethodInfo::Invoke.
    std::span<const ConstructorInfo> Constructors() const { return constructors_; }
    Result<std::unique_ptr<Object>> Construct(std::span<const Value> args) const;

    // Fields and properties declared by this class, in registration order (statics included).
    std::span<const FieldInfo> OwnFields() const { return fields_; }
    // Every field and property of the class, bases first.
    std::span<const FieldInfo* const> AllFields() const { return allFields_; }
    // The field or property with that name, searching this class and then its bases; nullptr when none.
    const FieldInfo* FindField(std::string_view name) const;
    std::span<const MethodInfo> OwnMethods() const { return methods_; }
    // The method with that name on the nearest class of the chain that has one; nullptr when none.
    const MethodInfo* FindMethod(std::string_view name) const;
    std::span<const EnumInfo* const> Enums() const { return enums_; }
    // Copies of state that scripts reach through properties only, for cloning (see ClassBuilder::
    // ClonedState), bases first.
    using StateCopy = std::function<void(const Object& from, Object& to)>;
    std::span<const StateCopy> AllStateCopies() const { return allStateCopies_; }

    // The class's own text for an object of it (nearest class of the chain that gives one): what scripts
    // see through tostring after the class name. Nothing when no class of the chain gives a text.
    std::optional<std::string> ToText(const Object& self) const;

    // Shortcuts that name the member: an error when the class has no such member.
    Result<Value> Get(const Object& self, std::string_view field) const;
    Result<void> Set(Object& self, std::string_view field, const Value& value) const;
    Result<Value> Call(Object* self, std::string_view method, std::span<const Value> args) const;

private:
    template <class T>
    friend class ClassBuilder;
    template <class T>
    friend const ClassInfo& Register();
    friend void detail::EndClass(ClassInfo& info);

    std::type_index type_;
    std::string fullName_, module_, name_;
    const ClassInfo* base_ = nullptr;
    std::unique_ptr<Object> (*factory_)() = nullptr;
    bool isComponent_ = false;
    std::vector<ConstructorInfo> constructors_;
    std::vector<FieldInfo> fields_;
    std::vector<const FieldInfo*> allFields_;
    std::vector<StateCopy> allStateCopies_;
    std::vector<MethodInfo> methods_;
    std::vector<const EnumInfo*> enums_;
    std::function<std::string(const Object&)> toText_;
};

class Registry {
public:
    // The class with that full name ("Corvix.WrapScroll"); nullptr when none.
    static const ClassInfo* Find(std::string_view fullName);
    // The class registered for that C++ type; nullptr when none.
    static const ClassInfo* Find(std::type_index type);
    template <class T>
    static const ClassInfo* Find() {
        return Find(typeid(T));
    }
    // The registered class of an object's dynamic type; nullptr when that exact class is not registered.
    static const ClassInfo* FindFor(const Object& object) { return Find(typeid(object)); }
    // Every registered class, in registration order (bases before derived classes).
    static std::span<const ClassInfo* const> Classes();

    static const EnumInfo* FindEnum(std::string_view fullName);
    static const EnumInfo* FindEnum(std::type_index type);
    static std::span<const EnumInfo* const> Enums();
};

// Default values for the trailing parameters of a method: Defaults(false, Mode::None, 2.0f, nullptr).
template <class... T>
struct DefaultArgs {
    std::tuple<T...> values;
};
template <class... T>
DefaultArgs<std::decay_t<T>...> Defaults(T&&... values) {
    return {std::tuple<std::decay_t<T>...>(std::forward<T>(values)...)};
}

// Picks one member function out of an overload set: reflect::Select<void(int) const>(&T::Move).
template <class Sig, class C>
constexpr Sig C::*Select(Sig C::*member) {
    return member;
}

namespace detail {

struct ClassRegistration {
    ClassInfo& info;
    bool isNew;
};
// Creates the entry for `type` (or finds it when it exists).
ClassRegistration BeginClass(std::type_index type);
// Adds an enum; logs and keeps the first when the type or name is registered already.
const EnumInfo* AddEnum(EnumInfo info);
// Sets a field's Value accessors from its typed ones.
void DeriveValueAccessors(FieldInfo& f);
// The Value form of a typed invoker.
std::function<Result<Value>(Object*, std::span<const Value>, std::span<const Value>)> ValueInvoke(
    Overload::ArgsInvoke typed);
// An empty argument list, and a sink that drops what it is given (setters' results).
const ArgSource& NoArgs();
ResultSink& Discard();

// Signature traits: Result, Params (a std::tuple of parameter types), Class (for member pointers).
template <class F>
struct FnTraits : FnTraits<decltype(&F::operator())> {
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
    static constexpr bool kMember = false;
};
template <class R, class... A>
struct FnTraits<R (*)(A...) noexcept> : FnTraits<R (*)(A...)> {};
#define CORVIX_REFLECT_MEMBER_TRAITS(QUALIFIERS, IS_CONST) \
    template <class R, class C, class... A>                \
    struct FnTraits<R (C::*)(A...) QUALIFIERS> {           \
        using Result = R;                                  \
        using Params = std::tuple<A...>;                   \
        using Class = C;                                   \
        static constexpr bool kMember = true;              \
        static constexpr bool kConst = IS_CONST;           \
    };
CORVIX_REFLECT_MEMBER_TRAITS(, false)
CORVIX_REFLECT_MEMBER_TRAITS(const, true)
CORVIX_REFLECT_MEMBER_TRAITS(noexcept, false)
CORVIX_REFLECT_MEMBER_TRAITS(const noexcept, true)
#undef CORVIX_REFLECT_MEMBER_TRAITS

template <class Tuple>
struct TupleTail;
template <class H, class... T>
struct TupleTail<std::tuple<H, T...>> {
    using Head = H;
    using Type = std::tuple<T...>;
};

template <class Tuple>
struct ParamTypes;
template <class... P>
struct ParamTypes<std::tuple<P...>> {
    static std::vector<const TypeInfo*> Get() { return {&TypeOf<P>()...}; }
    template <class F>
    static bool Call(F& f, const ArgSource& args, std::span<const Value> defaults, ResultSink& out,
                     std::string& error) {
        return CallWithArgs<P...>(f, args, defaults, out, error);
    }
};

// The defaults, each converted to the type of the parameter it stands for, as Values.
template <class Params, class... D, std::size_t... I>
std::vector<Value> DefaultValues(const std::tuple<D...>& d, std::index_sequence<I...>) {
    constexpr std::size_t first = std::tuple_size_v<Params> - sizeof...(D);
    return {ToValue<Stored<std::tuple_element_t<first + I, Params>>>(
        Stored<std::tuple_element_t<first + I, Params>>(std::get<I>(d)))...};
}

// `self` as a T: tested, or taken as one when the caller knows it is (see SelfCheck).
template <class T>
T* SelfAs(Object* self, SelfCheck check) {
    if (check == SelfCheck::Known) return static_cast<T*>(self);
    return self ? dynamic_cast<T*>(self) : nullptr;
}
template <class T>
const T* SelfAs(const Object* self, SelfCheck check) {
    return SelfAs<T>(const_cast<Object*>(self), check);
}

}  // namespace detail

// Collects one class's description. Only T::Describe sees it.
template <class T>
class ClassBuilder {
public:
    explicit ClassBuilder(ClassInfo& info) : info_(info) {}

    // The Lua full name: "Module.Name" ("Corvix.AppConst"), or a bare name for the global namespace.
    ClassBuilder& Name(std::string_view fullName) {
        const std::size_t dot = fullName.rfind('.');
        info_.fullName_ = std::string(fullName);
        info_.module_ = dot == std::string_view::npos ? std::string() : std::string(fullName.substr(0, dot));
        info_.name_ = std::string(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1));
        return *this;
    }

    // The registered base class (registered here if it is not yet).
    template <class B>
    ClassBuilder& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>, "Base<B>() needs a base class of T");
        info_.base_ = &Register<B>();
        return *this;
    }

    // A data member of T (or of a base). Const members are read-only.
    template <class V, class C>
    ClassBuilder& Field(std::string name, V C::*member, Access access = Access::ReadWrite) {
        static_assert(std::is_base_of_v<C, T>, "the field belongs to another class");
        FieldInfo& f = Add(std::move(name), &TypeOf<V>(), std::is_const_v<V> ? Access::Read : access);
        f.getTo = [member](const Object* self, SelfCheck check, ResultSink& out, std::string& error) -> bool {
            const T* obj = detail::SelfAs<T>(self, check);
            if (!obj) return error = WrongSelf(), false;
            detail::ToResult<detail::Stored<V>>(out, obj->*member);
            return true;
        };
        if constexpr (!std::is_const_v<V>) {
            f.setFrom = [member](Object* self, SelfCheck check, const ArgSource& value,
                                 std::string& error) -> bool {
                T* obj = detail::SelfAs<T>(self, check);
                if (!obj) return error = WrongSelf(), false;
                return Store(value, obj->*member, error);
            };
            if constexpr (std::is_copy_assignable_v<V>)
                f.copy = [member](const Object& from, Object& to) {
                    const T* source = dynamic_cast<const T*>(&from);
                    if (T* target = dynamic_cast<T*>(&to); source && target)
                        target->*member = source->*member;
                };
        }
        detail::DeriveValueAccessors(f);
        return *this;
    }

    // A data member that clones copy although scripts reach it through properties only (a class keeps
    // its state in fields; this names the state behind such properties).
    template <class V, class C>
    ClassBuilder& ClonedState(V C::*member) {
        static_assert(std::is_base_of_v<C, T>, "the member belongs to another class");
        static_assert(std::is_copy_assignable_v<V>, "cloned state must be copy-assignable");
        info_.allStateCopies_.push_back([member](const Object& from, Object& to) {
            const T* source = dynamic_cast<const T*>(&from);
            if (T* target = dynamic_cast<T*>(&to); source && target) target->*member = source->*member;
        });
        return *this;
    }

    // A property read through `getter` (a const member function, or a callable taking const T&).
    template <class G>
    ClassBuilder& Property(std::string name, G getter) {
        using R = typename detail::FnTraits<G>::Result;
        FieldInfo& f = Add(std::move(name), &TypeOf<std::remove_cvref_t<R>>(), Access::Read);
        f.isProperty = true;
        f.getTo = MakeGetter(getter);
        detail::DeriveValueAccessors(f);
        return *this;
    }
    // A read-write property; pass nullptr as the getter for a write-only one.
    template <class G, class S>
    ClassBuilder& Property(std::string name, G getter, S setter) {
        using P = std::tuple_element_t<std::tuple_size_v<typename detail::FnTraits<S>::Params> - 1,
                                       typename detail::FnTraits<S>::Params>;
        FieldInfo& f = Add(std::move(name), &TypeOf<std::remove_cvref_t<P>>(), Access::Write);
        f.isProperty = true;
        if constexpr (!std::is_null_pointer_v<G>) {
            f.getTo = MakeGetter(getter);
            f.access = Access::ReadWrite;
        }
        f.setFrom = [setter](Object* self, SelfCheck check, const ArgSource& value,
                             std::string& error) -> bool {
            T* obj = detail::SelfAs<T>(self, check);
            if (!obj) return error = WrongSelf(), false;
            return CallSetter(setter, *obj, value, error);
        };
        detail::DeriveValueAccessors(f);
        return *this;
    }

    // The text of an object of the class, from a callable taking const T& and giving a string: a file
    // entry's name and size rather than nothing. Read by ClassInfo::ToText.
    template <class F>
    ClassBuilder& ToText(F text) {
        info_.toText_ = [text](const Object& self) -> std::string {
            const T* obj = dynamic_cast<const T*>(&self);
            return obj ? std::string(text(*obj)) : std::string();
        };
        return *this;
    }

    // A static variable.
    template <class V>
    ClassBuilder& StaticField(std::string name, V* variable, Access access = Access::ReadWrite) {
        FieldInfo& f = Add(std::move(name), &TypeOf<V>(), std::is_const_v<V> ? Access::Read : access);
        f.isStatic = true;
        f.getTo = [variable](const Object*, SelfCheck, ResultSink& out, std::string&) -> bool {
            detail::ToResult<detail::Stored<V>>(out, *variable);
            return true;
        };
        if constexpr (!std::is_const_v<V>) {
            f.setFrom = [variable](Object*, SelfCheck, const ArgSource& value, std::string& error) -> bool {
                return Store(value, *variable, error);
            };
        }
        detail::DeriveValueAccessors(f);
        return *this;
    }
    // A static property: a getter taking nothing, and optionally a setter taking the value.
    template <class G, class S = std::nullptr_t>
    ClassBuilder& StaticProperty(std::string name, G getter, S setter = nullptr) {
        using R = typename detail::FnTraits<G>::Result;
        FieldInfo& f = Add(std::move(name), &TypeOf<std::remove_cvref_t<R>>(), Access::Read);
        f.isStatic = f.isProperty = true;
        f.getTo = [getter](const Object*, SelfCheck, ResultSink& out, std::string& error) mutable {
            return detail::CallWithArgs<>(getter, detail::NoArgs(), {}, out, error);
        };
        if constexpr (!std::is_null_pointer_v<S>) {
            using P = std::tuple_element_t<0, typename detail::FnTraits<S>::Params>;
            f.access = Access::ReadWrite;
            f.setFrom = [setter](Object*, SelfCheck, const ArgSource& value, std::string& error) mutable {
                return detail::CallWithArgs<P>(setter, value, {}, detail::Discard(), error);
            };
        }
        detail::DeriveValueAccessors(f);
        return *this;
    }

    // An instance method: a member function of T (or a base), or a callable whose first parameter is T&
    // (or const T&). Registering a name again adds an overload.
    template <class M, class... D>
    ClassBuilder& Method(std::string name, M method, DefaultArgs<D...> defaults = {}) {
        using Traits = detail::FnTraits<M>;
        if constexpr (Traits::kMember) {
            static_assert(std::is_base_of_v<typename Traits::Class, T>,
                          "the method belongs to another class");
            using Params = typename Traits::Params;
            Overload o = MakeOverload<Params>(defaults);
            o.invokeArgs = [method](Object* self, SelfCheck check, const ArgSource& args,
                                    std::span<const Value> defs, ResultSink& out,
                                    std::string& error) -> bool {
                T* obj = detail::SelfAs<T>(self, check);
                if (!obj) return error = WrongSelf(), false;
                auto call = [obj, method](auto&&... a) -> decltype(auto) {
                    return (obj->*method)(std::forward<decltype(a)>(a)...);
                };
                return detail::ParamTypes<Params>::Call(call, args, defs, out, error);
            };
            AddOverload(std::move(name), false, std::move(o));
        } else {
            using All = typename Traits::Params;
            using SelfRef = typename detail::TupleTail<All>::Head;
            static_assert(
                std::is_same_v<std::remove_cvref_t<SelfRef>, T> && std::is_lvalue_reference_v<SelfRef>,
                "a callable bound as a method takes T& or const T& first");
            using Params = typename detail::TupleTail<All>::Type;
            Overload o = MakeOverload<Params>(defaults);
            o.invokeArgs = [method](Object* self, SelfCheck check, const ArgSource& args,
                                    std::span<const Value> defs, ResultSink& out,
                                    std::string& error) -> bool {
                T* obj = detail::SelfAs<T>(self, check);
                if (!obj) return error = WrongSelf(), false;
                auto call = [obj, &method](auto&&... a) -> decltype(auto) {
                    return method(*obj, std::forward<decltype(a)>(a)...);
                };
                return detail::ParamTypes<Params>::Call(call, args, defs, out, error);
            };
            AddOverload(std::move(name), false, std::move(o));
        }
        return *this;
    }

    // A static method: a plain function or a callable. Registering a name again adds an overload.
    template <class M, class... D>
    ClassBuilder& StaticMethod(std::string name, M function, DefaultArgs<D...> defaults = {}) {
        using Params = typename detail::FnTraits<M>::Params;
        Overload o = MakeOverload<Params>(defaults);
        o.invokeArgs = [function](Object*, SelfCheck, const ArgSource& args, std::span<const Value> defs,
                                  ResultSink& out, std::string& error) mutable {
            return detail::ParamTypes<Params>::Call(function, args, defs, out, error);
        };
        AddOverload(std::move(name), true, std::move(o));
        return *this;
    }

    // A constructor for scripts: T(Args...), with optional trailing defaults.
    template <class... Args, class... D>
    ClassBuilder& Constructor(DefaultArgs<D...> defaults = {}) {
        static_assert(std::is_constructible_v<T, Args...>, "T has no such constructor");
        using Params = std::tuple<Args...>;
        ConstructorInfo c;
        static_cast<Signature&>(c) = MakeOverload<Params>(defaults);
        c.create = [](std::span<const Value> args,
                      std::span<const Value> defs) -> Result<std::unique_ptr<Object>> {
            std::unique_ptr<Object> made;
            auto make = [&made](auto&&... a) { made = std::make_unique<T>(std::forward<decltype(a)>(a)...); };
            Result<Value> r = detail::CallWithValues<Args...>(make, args, defs);
            if (!r) return Result<std::unique_ptr<Object>>::Fail(std::string(r.Error()));
            return made;
        };
        info_.constructors_.push_back(std::move(c));
        return *this;
    }

    // An enum nested in this class, registered as "<class full name>.<name>".
    template <class E>
    ClassBuilder& Enum(std::string_view name, std::initializer_list<std::pair<std::string_view, E>> values);

private:
    static std::string WrongSelf() { return "called on a null object or an object of another class"; }

    FieldInfo& Add(std::string name, const TypeInfo* type, Access access) {
        FieldInfo& f = info_.fields_.emplace_back();
        f.name = std::move(name);
        f.type = type;
        f.access = access;
        return f;
    }

    template <class G>
    static std::function<bool(const Object*, SelfCheck, ResultSink&, std::string&)> MakeGetter(G getter) {
        return [getter](const Object* self, SelfCheck check, ResultSink& out, std::string& error) -> bool {
            const T* obj = detail::SelfAs<T>(self, check);
            if (!obj) return error = WrongSelf(), false;
            if constexpr (detail::FnTraits<G>::kMember) {
                auto call = [obj, getter]() -> decltype(auto) { return (obj->*getter)(); };
                return detail::CallWithArgs<>(call, detail::NoArgs(), {}, out, error);
            } else {
                auto call = [obj, &getter]() -> decltype(auto) { return getter(*obj); };
                return detail::CallWithArgs<>(call, detail::NoArgs(), {}, out, error);
            }
        };
    }

    template <class S>
    static bool CallSetter(const S& setter, T& obj, const ArgSource& value, std::string& error) {
        using Traits = detail::FnTraits<S>;
        using Params = typename Traits::Params;
        if constexpr (Traits::kMember) {
            auto call = [&obj, &setter](auto&&... a) { (obj.*setter)(std::forward<decltype(a)>(a)...); };
            return detail::ParamTypes<Params>::Call(call, value, {}, detail::Discard(), error);
        } else {
            auto call = [&obj, &setter](auto&&... a) { setter(obj, std::forward<decltype(a)>(a)...); };
            return detail::ParamTypes<typename detail::TupleTail<Params>::Type>::Call(
                call, value, {}, detail::Discard(), error);
        }
    }

    // Converts argument 0 of `value` and assigns it to a data member or static variable.
    template <class V>
    static bool Store(const ArgSource& value, V& target, std::string& error) {
        detail::Stored<V> stored{};
        if (!detail::FromArg<detail::Stored<V>>(value, 0, stored)) {
            error = detail::MismatchText(TypeOf<V>(), value.ValueAt(0));
            return false;
        }
        target = std::move(stored);
        return true;
    }

    template <class Params, class... D>
    static Overload MakeOverload(const DefaultArgs<D...>& defaults) {
        static_assert(sizeof...(D) <= std::tuple_size_v<Params>, "more defaults than parameters");
        Overload o;
        o.params = detail::ParamTypes<Params>::Get();
        o.defaults = detail::DefaultValues<Params>(defaults.values, std::index_sequence_for<D...>{});
        return o;
    }

    void AddOverload(std::string name, bool isStatic, Overload overload) {
        overload.invoke = detail::ValueInvoke(overload.invokeArgs);
        for (MethodInfo& m : info_.methods_)
            if (m.name == name && m.isStatic == isStatic) {
                m.overloads.push_back(std::move(overload));
                return;
            }
        MethodInfo& m = info_.methods_.emplace_back();
        m.name = std::move(name);
        m.isStatic = isStatic;
        m.overloads.push_back(std::move(overload));
    }

    ClassInfo& info_;
};

// Registers a free-standing enum under its full name ("Corvix.AnimateType", or a bare global name).
template <class E>
const EnumInfo* RegisterEnum(std::string_view fullName,
                             std::initializer_list<std::pair<std::string_view, E>> values) {
    static_assert(std::is_enum_v<E>);
    const std::size_t dot = fullName.rfind('.');
    EnumInfo info{std::string(fullName),
                  dot == std::string_view::npos ? std::string() : std::string(fullName.substr(0, dot)),
                  std::string(dot == std::string_view::npos ? fullName : fullName.substr(dot + 1)),
                  typeid(E),
                  {}};
    for (const auto& [name, value] : values) info.values.emplace_back(std::string(name), std::int64_t(value));
    return detail::AddEnum(std::move(info));
}

template <class T>
template <class E>
ClassBuilder<T>& ClassBuilder<T>::Enum(std::string_view name,
                                       std::initializer_list<std::pair<std::string_view, E>> values) {
    const std::string full =
        info_.fullName_.empty() ? std::string(name) : info_.fullName_ + "." + std::string(name);
    if (const EnumInfo* e = RegisterEnum<E>(full, values)) info_.enums_.push_back(e);
    return *this;
}

// Registers T (calling T::Describe once) and answers its entry; later calls answer the same entry.
template <class T>
const ClassInfo& Register() {
    static_assert(std::is_base_of_v<Object, T>, "only engine objects are reflected");
    static const ClassInfo& info = []() -> const ClassInfo& {
        detail::ClassRegistration r = detail::BeginClass(typeid(T));
        if (r.isNew) {
            r.info.isComponent_ = std::is_base_of_v<Component, T>;
            if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>)
                r.info.factory_ = [] {
                    auto made = std::make_unique<T>();
                    if constexpr (std::is_base_of_v<platform::Component, T>)
                        platform::detail::PassProbe::Mark(*made);
                    return std::unique_ptr<Object>(std::move(made));
                };
            ClassBuilder<T> builder(r.info);
            T::Describe(builder);
            // A component class that names no base still has the engine component's members.
            if constexpr (std::is_base_of_v<Component, T> && !std::is_same_v<T, Component>)
                if (!r.info.base_) r.info.base_ = &Register<Component>();
            detail::EndClass(r.info);
        }
        return r.info;
    }();
    return info;
}

}  // namespace platform::reflect
