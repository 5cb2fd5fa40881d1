/*
 * Holds the process-wide tables of reflected classes and enums, and performs reads, writes, calls
 * and construction through them. A class enters in two steps: BeginClass creates its entry, and
 * once it has been described EndClass settles its names, merges in what its base holds and lists
 * it. Members are then found by walking from the class up to its bases. Access has a typed form,
 * working on ArgSource and ResultSink, and a form on Value that wraps the same accessors. Failures
 * travel back as text prefixed with the member's qualified name.
 */
#include "platform/reflect/registry.h"

#include "platform/core/log.h"

namespace platform::reflect {
namespace {

// The owning vectors hold unique_ptrs, so each info keeps its address while they grow and the
// other containers can store plain pointers. `byType` is filled when a class begins, `classes` and
// `byName` when it ends, so a class still being described can be found by type but not by name.
// std::less<> allows lookup with a string_view without building a string.
struct Store {
    std::vector<std::unique_ptr<ClassInfo>> owned;
    std::vector<const ClassInfo*> classes;  // finished, in registration order
    std::unordered_map<std::type_index, ClassInfo*> byType;
    std::map<std::string, const ClassInfo*, std::less<>> byName;
    std::vector<std::unique_ptr<EnumInfo>> ownedEnums;
    std::vector<const EnumInfo*> enums;
    std::unordered_map<std::type_index, const EnumInfo*> enumsByType;
    std::map<std::string, const EnumInfo*, std::less<>> enumsByName;
};

// Built on first use, so registrars in any translation unit can run during static initialisation.
Store& TheStore() {
    static Store store;
    return store;
}

// Builds the argument list for error texts: two arguments give "(A, B)" with each one's
// description, and none give "()".
std::string ArgumentKinds(const ArgSource& args) {
    std::string text = "(";
    for (int i = 0; i < args.Count(); ++i) text += (i ? ", " : "") + Describe(args.ValueAt(i));
    return text + ")";
}

// The overload that fits `args` best: every argument must convert; exact kinds score above conversions; the
// first registered wins a tie. A single overload is taken as is, so its call reports the precise mismatch.
template <class S>
const S* PickOverload(std::span<const S> overloads, const ArgSource& args) {
    if (overloads.size() == 1) return &overloads[0];
    const S* best = nullptr;
    // Starts at Fit's value for "does not fit", so an unfit overload cannot win, while a call
    // without arguments, which scores 0, still can.
    int bestScore = -1;
    for (const S& o : overloads) {
        const int score = o.Fit(args);
        if (score > bestScore) {
            best = &o;
            bestScore = score;
        }
    }
    return best;
}

// Accepts results and drops them, for calls whose result nobody wants.
class DiscardSink final : public ResultSink {
public:
    void PutValue(const Value&) override {}
    void PutNil() override {}
};

// Passes a success through untouched and puts `where` in front of a failure's text.
template <class T>
Result<T> Prefixed(const std::string& where, Result<T> r) {
    if (r) return r;
    return Result<T>::Fail(where + ": " + std::string(r.Error()));
}

}  // namespace

// ---------------------------------------------------------------- members

Result<Value> FieldInfo::Read(const Object* self) const {
    // The accessor is tested as well as the access flag, so a missing one is reported as an error
    // instead of being called.
    if (!CanRead() || !get) return Result<Value>::Fail(qualifiedName + ": write-only");
    return Prefixed(qualifiedName, get(self));
}

Result<void> FieldInfo::Write(Object* self, const Value& value) const {
    if (!CanWrite() || !set) return Result<void>::Fail(qualifiedName + ": read-only");
    return Prefixed(qualifiedName, set(self, value));
}

// The typed counterpart of Read: the value goes straight to `out`, and the caller chooses the self
// check. Read has no such choice, since the accessors from DeriveValueAccessors use
// SelfCheck::Check. On failure `error` holds the accessor's reason behind the qualified name.
bool FieldInfo::ReadTo(const Object* self, ResultSink& out, std::string& error, SelfCheck check) const {
    if (!CanRead() || !getTo) {
        error = qualifiedName + ": write-only";
        return false;
    }
    if (getTo(self, check, out, error)) return true;
    error = qualifiedName + ": " + error;
    return false;
}

bool FieldInfo::WriteFrom(Object* self, const ArgSource& value, std::string& error, SelfCheck check) const {
    if (!CanWrite() || !setFrom) {
        error = qualifiedName + ": read-only";
        return false;
    }
    if (setFrom(self, check, value, error)) return true;
    error = qualifiedName + ": " + error;
    return false;
}

// Returns -1 when the arguments do not fit, otherwise the sum of the scores per argument. With two
// parameters of which one is required, one or two arguments can fit, while none or three give -1.
int Signature::Fit(const ArgSource& args) const {
    const auto count = std::size_t(args.Count());
    if (count > params.size() || count < Required()) return -1;
    int score = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // A score of 0 means this argument cannot convert, which rejects the overload whatever the
        // others scored. Parameters left to their defaults add nothing.
        const int m = params[i]->matchArg(args, int(i));
        if (m == 0) return -1;
        score += m;
    }
    return score;
}

Result<Value> MethodInfo::Invoke(Object* self, std::span<const Value> args) const {
    const ValueArgs source(args);
    ValueSink sink;
    std::string error;
    if (!Invoke(self, source, sink, error)) return Result<Value>::Fail(std::move(error));
    // The explicit move matters: a member of a local is not moved implicitly on return, so the
    // result would be copied.
    return std::move(sink.value);
}

bool MethodInfo::Invoke(Object* self, const ArgSource& args, ResultSink& out, std::string& error) const {
    const Overload* o = PickOverload<Overload>(overloads, args);
    // Reached when none of several overloads fits, or there are none. A lone overload is always
    // picked, and its mismatch is reported by the call below.
    if (!o) {
        error = qualifiedName + ": no overload takes " + ArgumentKinds(args);
        return false;
    }
    if (o->invokeArgs(self, SelfCheck::Check, args, o->defaults, out, error)) return true;
    error = qualifiedName + ": " + error;
    return false;
}

// Values are searched in listed order, here and in NameOf. If two names share a value, NameOf
// gives the first; an unknown value gives an empty view.
std::optional<std::int64_t> EnumInfo::ValueOf(std::string_view valueName) const {
    for (const auto& [n, v] : values)
        if (n == valueName) return v;
    return std::nullopt;
}

std::string_view EnumInfo::NameOf(std::int64_t value) const {
    for (const auto& [n, v] : values)
        if (v == value) return n;
    return {};
}

// ---------------------------------------------------------------- classes

bool ClassInfo::IsA(const ClassInfo& other) const {
    // Comparing addresses is enough because BeginClass keeps one ClassInfo per type. A class
    // counts as its own kind.
    for (const ClassInfo* c = this; c; c = c->base_)
        if (c == &other) return true;
    return false;
}

// Uses the factory without arguments and logs when there is none. Construct takes arguments, uses
// the bound constructors instead and reports failure in its Result.
std::unique_ptr<Object> ClassInfo::Create() const {
    if (!factory_) {
        LogError("reflect: " + fullName_ + " cannot be created (abstract or without a default constructor)");
        return nullptr;
    }
    return factory_();
}

Result<std::unique_ptr<Object>> ClassInfo::Construct(std::span<const Value> args) const {
    using R = Result<std::unique_ptr<Object>>;
    if (constructors_.empty()) return R::Fail(fullName_ + ": no constructor is bound");
    const ValueArgs source(args);
    const ConstructorInfo* c = PickOverload<ConstructorInfo>(constructors_, source);
    if (!c) return R::Fail(fullName_ + ": no constructor takes " + ArgumentKinds(source));
    return Prefixed(fullName_, c->create(args, c->defaults));
}

std::optional<std::string> ClassInfo::ToText(const Object& self) const {
    // The nearest class with a text function decides, so a derived one overrides its base's;
    // nullopt means the whole chain has none.
    for (const ClassInfo* c = this; c; c = c->base_)
        if (c->toText_) return c->toText_(self);
    return std::nullopt;
}

// Starts at the class itself, so a field hides a base's field of the same name.
const FieldInfo* ClassInfo::FindField(std::string_view name) const {
    for (const ClassInfo* c = this; c; c = c->base_)
        for (const FieldInfo& f : c->fields_)
            if (f.name == name) return &f;
    return nullptr;
}

// Overloads are not merged along the chain: a method declared in a derived class hides every
// overload of that name in its bases.
const MethodInfo* ClassInfo::FindMethod(std::string_view name) const {
    for (const ClassInfo* c = this; c; c = c->base_)
        for (const MethodInfo& m : c->methods_)
            if (m.name == name) return &m;
    return nullptr;
}

// The field is sought in this ClassInfo, not in the class `self` really has, so a member of a more
// derived class is not found here.
Result<Value> ClassInfo::Get(const Object& self, std::string_view field) const {
    const FieldInfo* f = FindField(field);
    if (!f) return Result<Value>::Fail(fullName_ + " has no field " + std::string(field));
    return f->Read(&self);
}

Result<void> ClassInfo::Set(Object& self, std::string_view field, const Value& value) const {
    const FieldInfo* f = FindField(field);
    if (!f) return Result<void>::Fail(fullName_ + " has no field " + std::string(field));
    return f->Write(&self, value);
}

// Errors name the declaring class: a failing Destroy called through Engine.SceneObject is reported
// as Engine.Object.Destroy.
Result<Value> ClassInfo::Call(Object* self, std::string_view method, std::span<const Value> args) const {
    const MethodInfo* m = FindMethod(method);
    if (!m) return Result<Value>::Fail(fullName_ + " has no method " + std::string(method));
    return m->Invoke(self, args);
}

// ---------------------------------------------------------------- registry

const ClassInfo* Registry::Find(std::string_view fullName) {
    const Store& s = TheStore();
    const auto it = s.byName.find(fullName);
    return it == s.byName.end() ? nullptr : it->second;
}

const ClassInfo* Registry::Find(std::type_index type) {
    const Store& s = TheStore();
    const auto it = s.byType.find(type);
    return it == s.byType.end() ? nullptr : it->second;
}

// The span views the live vector, so a later registration may reallocate it; do not keep it across
// one. The same holds for Enums.
std::span<const ClassInfo* const> Registry::Classes() {
    return TheStore().classes;
}

const EnumInfo* Registry::FindEnum(std::string_view fullName) {
    const Store& s = TheStore();
    const auto it = s.enumsByName.find(fullName);
    return it == s.enumsByName.end() ? nullptr : it->second;
}

const EnumInfo* Registry::FindEnum(std::type_index type) {
    const Store& s = TheStore();
    const auto it = s.enumsByType.find(type);
    return it == s.enumsByType.end() ? nullptr : it->second;
}

std::span<const EnumInfo* const> Registry::Enums() {
    return TheStore().enums;
}

namespace detail {

// The flag returned is true for a new entry and false for a type already known, which lets the
// caller skip describing it again. The entry goes into `byType` at once, before it has a name.
ClassRegistration BeginClass(std::type_index type) {
    Store& s = TheStore();
    if (const auto it = s.byType.find(type); it != s.byType.end()) return {*it->second, false};
    ClassInfo* info = s.owned.emplace_back(std::make_unique<ClassInfo>(type)).get();
    s.byType.emplace(type, info);
    return {*info, true};
}

// Must run once per class, after its description and after its base has ended. Names are settled
// first because the messages and the members' qualified names use them.
void EndClass(ClassInfo& info) {
    Store& s = TheStore();
    if (info.fullName_.empty()) {
        info.fullName_ = info.name_ = info.type_.name();
        LogError("reflect: a class registered without a name; it is known as " + info.fullName_);
    }
    // On a clash emplace leaves the earlier class in place. This one is still completed and listed
    // in `classes`.
    if (!s.byName.emplace(info.fullName_, &info).second)
        LogError("reflect: the class name " + info.fullName_ +
                 " is registered already; this one is found by type only");
    // Base entries come first in both lists: a base with two fields and a class with three give
    // five, the base's leading. State copies are inserted at the front because the class's own may
    // already be there.
    if (info.base_) {
        info.allFields_ = info.base_->allFields_;
        info.allStateCopies_.insert(info.allStateCopies_.begin(), info.base_->allStateCopies_.begin(),
                                    info.base_->allStateCopies_.end());
    }
    // allFields_ stores pointers into fields_, so no field may be added after this point.
    for (FieldInfo& f : info.fields_) {
        f.owner = &info;
        f.qualifiedName = info.fullName_ + "." + f.name;
        info.allFields_.push_back(&f);
    }
    for (MethodInfo& m : info.methods_) {
        m.owner = &info;
        m.qualifiedName = info.fullName_ + "." + m.name;
    }
    s.classes.push_back(&info);
}

// Builds the Value accessors from the typed ones; where a typed one is missing, its Value form is
// left as it was. The lambdas copy the accessor instead of referring to `f`, so they stay valid if
// the FieldInfo is moved.
void DeriveValueAccessors(FieldInfo& f) {
    if (f.getTo)
        f.get = [getTo = f.getTo](const Object* self) -> Result<Value> {
            ValueSink sink;
            std::string error;
            if (!getTo(self, SelfCheck::Check, sink, error)) return Result<Value>::Fail(std::move(error));
            return std::move(sink.value);
        };
    if (f.setFrom)
        f.set = [setFrom = f.setFrom](Object* self, const Value& v) -> Result<void> {
            // Presents the single value as a list of one argument, without copying it; `v`
            // outlives the call.
            const ValueArgs source(std::span<const Value>(&v, 1));
            std::string error;
            if (!setFrom(self, SelfCheck::Check, source, error)) return Result<void>::Fail(std::move(error));
            return {};
        };
}

// Does for an overload what DeriveValueAccessors does for a field: wraps the arguments, runs the
// typed call with the self check on, and turns a false return into a failed Result.
std::function<Result<Value>(Object*, std::span<const Value>, std::span<const Value>)> ValueInvoke(
    Overload::ArgsInvoke typed) {
    return [typed = std::move(typed)](Object* self, std::span<const Value> args,
                                      std::span<const Value> defaults) -> Result<Value> {
        const ValueArgs source(args);
        ValueSink sink;
        std::string error;
        if (!typed(self, SelfCheck::Check, source, defaults, sink, error))
            return Result<Value>::Fail(std::move(error));
        return std::move(sink.value);
    };
}

// One shared empty list, static so that the reference stays valid after the return. Discard does
// the same for its sink, which has no state to share.
const ArgSource& NoArgs() {
    static const ValueArgs none{std::span<const Value>()};
    return none;
}

ResultSink& Discard() {
    static DiscardSink sink;
    return sink;
}

// Returns null if either the type or the name is taken. Both tests come before the first
// insertion, so a refused enum leaves the tables unchanged.
const EnumInfo* AddEnum(EnumInfo info) {
    Store& s = TheStore();
    if (const auto it = s.enumsByType.find(info.type); it != s.enumsByType.end()) {
        LogError("reflect: the enum " + info.fullName + " is registered already as " + it->second->fullName);
        return nullptr;
    }
    if (s.enumsByName.contains(info.fullName)) {
        LogError("reflect: the enum name " + info.fullName + " is registered already");
        return nullptr;
    }
    // `info` is moved from here, so the lines below read the type and name through `e`.
    const EnumInfo* e = s.ownedEnums.emplace_back(std::make_unique<EnumInfo>(std::move(info))).get();
    s.enums.push_back(e);
    s.enumsByType.emplace(e->type, e);
    s.enumsByName.emplace(e->fullName, e);
    return e;
}

}  // namespace detail
}  // namespace platform::reflect
