// The protocol-buffer modules "pb" and "protobuf.c": descriptor sets loaded into a pool of their own,
// messages encoded from and decoded into Lua tables through libprotobuf's dynamic messages.
//
// Tables: field names as keys; enums as value names (numbers accepted when encoding); bytes and strings
// as Lua strings; repeated fields as sequences; maps as tables keyed by the map key; nested messages as
// tables. Decoding fills every scalar field (its default when unset), and messages and oneof members only
// when present. 64-bit integers whose magnitude exceeds 2^53 decode as decimal strings, so they stay
// exact; encoding accepts numbers or decimal strings for them.

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>
#include <google/protobuf/message.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/lua/internal.h"

namespace {

namespace gp = google::protobuf;
using FD = gp::FieldDescriptor;

// The functions of one module share a Pool, held in a userdata that is their upvalue, and the two
// modules have separate pools. Loading adds descriptors to the pool, and encoding and decoding
// look their message type up there, so the types must be loaded first. Encoding walks a Lua table
// into a dynamic message and serializes it; decoding parses the bytes into such a message and
// builds tables from it. Load, encode and decode report failure as -1 with the message on the
// stack, and a thin wrapper raises it.
constexpr int kMaxDepth = 64;
// Messages one encoding may fill: tables that share sub-tables would otherwise be encoded once per path.
constexpr std::size_t kMaxMessages = 1u << 18;
constexpr std::int64_t kExactLimit = std::int64_t(1) << 53;  // Lua numbers hold every integer up to here

// Lives inside a Lua userdata: OpenCodec constructs it in place and GcPool destroys it.
// Descriptors and prototypes taken from it are valid until the next Reset.
struct Pool {
    const char* module;
    std::unique_ptr<gp::DescriptorPool> pool;
    std::unique_ptr<gp::DynamicMessageFactory> factory;  // after pool: destroyed first
    std::vector<const gp::FileDescriptor*> files;

    explicit Pool(const char* name) : module(name) { Reset(); }
    void Reset() {
        // The factory's prototypes use the pool's descriptors, and files points into the pool, so
        // both are emptied before the pool is replaced.
        factory.reset();
        files.clear();
        pool = std::make_unique<gp::DescriptorPool>();
        factory = std::make_unique<gp::DynamicMessageFactory>(pool.get());
    }
};

// Gathers the problems of one file into a single line, since the pool may report several before it
// gives up.
class Collector : public gp::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& file, const std::string& element, const gp::Message*, ErrorLocation,
                  const std::string& message) override {
        if (!text.empty()) text += "; ";
        text += file + ": " + element + ": " + message;
    }
    std::string text;
};

Pool& PoolOf(lua_State* L) {
    // Holds only for closures made by OpenCodec, which gives each of them the pool userdata as
    // upvalue 1.
    return *static_cast<Pool*>(lua_touserdata(L, lua_upvalueindex(1)));
}

// Runs after the Impl function has returned: lua_error may leave by longjmp, which would skip the
// destructors of its strings and messages.
int Raise(lua_State* L, int n) {
    return n < 0 ? lua_error(L) : n;
}

int Fail(lua_State* L, const std::string& text) {
    // Lua copies the text, so the caller's temporary string may go away before the error is
    // raised.
    lua_pushlstring(L, text.data(), text.size());
    return -1;
}

// Keeps the length, so bytes with embedded zeros survive. lua_tolstring turns a number into a
// string in place, which would upset lua_next if it were a key, so callers test for LUA_TSTRING
// first.
std::string StringArg(lua_State* L, int index) {
    std::size_t n = 0;
    const char* s = lua_tolstring(L, index, &n);
    return s ? std::string(s, n) : std::string();
}

// ---- encoding

struct Encoder {
    lua_State* L;
    std::string error;
    std::vector<const void*> path;  // the tables being filled, outermost first
    std::size_t messagesLeft = kMaxMessages;

    // Gives false so that a caller can return it directly; the text names the field, what it takes
    // and the Lua type found.
    bool Mismatch(const FD& f, const char* expected, int index) {
        error = "field " + f.full_name() + " expects " + expected + ", got " + luaL_typename(L, index);
        return false;
    }

    // Reads an integer field from a Lua number or from decimal text. T sets the range, so the text
    // form works for the 32-bit types too.
    template <class T>
    bool Integer(const FD& f, int index, T& out) {
        if (lua_type(L, index) == LUA_TNUMBER) {
            const double d = lua_tonumber(L, index);
            // max + 1 is a power of two, exact as a double (max itself may round up past the range)
            constexpr double upper = double(std::numeric_limits<T>::max() / 2 + 1) * 2.0;
            // The test must precede the cast, as converting a double outside T's range is
            // undefined. For int32, upper is (2^30) * 2 = 2^31, so 2147483647 passes and
            // 2147483648 does not. NaN fails the floor comparison, and the infinities fail the
            // bounds.
            if (std::floor(d) != d || d < double(std::numeric_limits<T>::min()) || d >= upper)
                return Mismatch(f, "an integer in range", index);
            out = T(d);
            return true;
        }
        if (lua_type(L, index) == LUA_TSTRING) {  // 64-bit values beyond 2^53, as decimal text
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            // The whole text must be used: "12a" stops at the "a" and is refused, as are an empty
            // string, leading spaces and a value too large for T.
            const auto [end, ec] = std::from_chars(s, s + n, out);
            if (ec == std::errc() && end == s + n) return true;
        }
        return Mismatch(f, "an integer", index);
    }

    // Converts one Lua value into one field value. With add it appends to a repeated field,
    // otherwise it sets a singular one; map keys and values come here as the singular fields of
    // their entry message.
    bool Scalar(gp::Message& m, const FD& f, int index, bool add, int depth) {
        const gp::Reflection& r = *m.GetReflection();
        switch (f.cpp_type()) {
            case FD::CPPTYPE_INT32: {
                std::int32_t v = 0;
                if (!Integer(f, index, v)) return false;
                add ? r.AddInt32(&m, &f, v) : r.SetInt32(&m, &f, v);
                return true;
            }
            case FD::CPPTYPE_INT64: {
                std::int64_t v = 0;
                if (!Integer(f, index, v)) return false;
                add ? r.AddInt64(&m, &f, v) : r.SetInt64(&m, &f, v);
                return true;
            }
            case FD::CPPTYPE_UINT32: {
                std::uint32_t v = 0;
                if (!Integer(f, index, v)) return false;
                add ? r.AddUInt32(&m, &f, v) : r.SetUInt32(&m, &f, v);
                return true;
            }
            case FD::CPPTYPE_UINT64: {
                std::uint64_t v = 0;
                if (!Integer(f, index, v)) return false;
                add ? r.AddUInt64(&m, &f, v) : r.SetUInt64(&m, &f, v);
                return true;
            }
            case FD::CPPTYPE_DOUBLE:
            case FD::CPPTYPE_FLOAT: {
                if (lua_type(L, index) != LUA_TNUMBER) return Mismatch(f, "a number", index);
                const double d = lua_tonumber(L, index);
                if (f.cpp_type() == FD::CPPTYPE_DOUBLE)
                    add ? r.AddDouble(&m, &f, d) : r.SetDouble(&m, &f, d);
                else
                    add ? r.AddFloat(&m, &f, float(d)) : r.SetFloat(&m, &f, float(d));
                return true;
            }
            case FD::CPPTYPE_BOOL: {
                // Lua truthiness is not used: 0 or "true" for a boolean field is an error.
                if (lua_type(L, index) != LUA_TBOOLEAN) return Mismatch(f, "a boolean", index);
                const bool b = lua_toboolean(L, index);
                add ? r.AddBool(&m, &f, b) : r.SetBool(&m, &f, b);
                return true;
            }
            case FD::CPPTYPE_STRING: {
                // Numbers are refused rather than turned into text, which lua_isstring would have
                // let through.
                if (lua_type(L, index) != LUA_TSTRING) return Mismatch(f, "a string", index);
                std::string s = StringArg(L, index);
                add ? r.AddString(&m, &f, std::move(s)) : r.SetString(&m, &f, std::move(s));
                return true;
            }
            case FD::CPPTYPE_ENUM: {
                int number = 0;
                // A string is looked up as a value name, so "5" is not read as the number 5. A
                // number goes on without a lookup in the enum, so an unknown one is not refused
                // here as an unknown name is.
                if (lua_type(L, index) == LUA_TSTRING) {
                    const gp::EnumValueDescriptor* v = f.enum_type()->FindValueByName(StringArg(L, index));
                    if (!v) {
                        error = "field " + f.full_name() + ": " + f.enum_type()->full_name() +
                                " has no value '" + StringArg(L, index) + "'";
                        return false;
                    }
                    number = v->number();
                } else if (!Integer(f, index, number)) {
                    return false;
                }
                add ? r.AddEnumValue(&m, &f, number) : r.SetEnumValue(&m, &f, number);
                return true;
            }
            case FD::CPPTYPE_MESSAGE: {
                if (!lua_istable(L, index)) return Mismatch(f, "a table", index);
                // The parent message owns the sub-message, so one that is only partly filled when
                // an error comes up goes away with the root.
                gp::Message* sub = add ? r.AddMessage(&m, &f) : r.MutableMessage(&m, &f);
                return Fill(*sub, index, depth + 1);
            }
        }
        return false;
    }

    // Chooses between a single value, a map and a sequence. The index must be absolute, because
    // the loops push onto the stack while they use it.
    bool Field(gp::Message& m, const FD& f, int index, int depth) {
        if (!f.is_repeated()) return Scalar(m, f, index, false, depth);
        if (!lua_istable(L, index)) return Mismatch(f, "a table", index);
        // Map fields are repeated fields of entry messages, so this test has to come before the
        // sequence loop.
        if (f.is_map()) {
            const FD& key = *f.message_type()->map_key();
            const FD& value = *f.message_type()->map_value();
            lua_pushnil(L);
            while (lua_next(L, index)) {
                gp::Message* entry = m.GetReflection()->AddMessage(&m, &f);
                const int top = lua_gettop(L);
                // lua_next left the key at top - 1 and the value at top. Neither conversion alters
                // the key in place, which the next lua_next call relies on.
                if (!Scalar(*entry, key, top - 1, false, depth) ||
                    !Scalar(*entry, value, top, false, depth)) {
                    // Takes the key off as well, since the walk ends here; after a success only
                    // the value goes and the key leads to the next pair.
                    lua_pop(L, 2);
                    return false;
                }
                lua_pop(L, 1);
            }
            return true;
        }
        // The raw length decides what is read: other keys are ignored, an empty table adds
        // nothing, and a nil inside that length is refused by Scalar.
        const int n = int(lua_objlen(L, index));
        for (int i = 1; i <= n; ++i) {
            lua_rawgeti(L, index, i);
            const bool ok = Scalar(m, f, lua_gettop(L), true, depth);
            lua_pop(L, 1);
            if (!ok) return false;
        }
        return true;
    }

    // Keys that name no field are ignored, as are nil values.
    bool Fill(gp::Message& m, int index, int depth) {
        // The root is depth 0, so a table 64 levels below it is still accepted and one at 65 is
        // refused. This bounds the C++ recursion.
        if (depth > kMaxDepth) {
            error = "tables nested too deeply";
            return false;
        }
        const void* table = lua_topointer(L, index);
        // Only the enclosing tables are compared, so one table used by two sibling fields is
        // encoded twice, while a table reached from inside itself is refused.
        if (std::find(path.begin(), path.end(), table) != path.end()) {
            error = "a " + m.GetDescriptor()->full_name() + " table contains itself";
            return false;
        }
        // Depth alone does not bound the work: 20 levels whose tables each hold the next one twice
        // would make 2^20 - 1 messages, well over the 2^18 allowed.
        if (messagesLeft == 0) {
            error = "more than " + std::to_string(kMaxMessages) + " messages";
            return false;
        }
        --messagesLeft;
        path.push_back(table);
        const bool filled = FillFields(m, index, depth);
        // Popped on failure too, so the path again holds just the enclosing tables.
        path.pop_back();
        return filled;
    }

    // Walks the table's pairs and looks each key up, so the work follows the table and not the
    // size of the message type. The index must be absolute, since a key and a value are pushed
    // above it.
    bool FillFields(gp::Message& m, int index, int depth) {
        // Each level may hold its key and value plus the key and value of a map field.
        // lua_checkstack answers with false, so this failure takes the same way out as the others.
        if (!lua_checkstack(L, 6)) {
            error = "Lua stack overflow";
            return false;
        }
        const gp::Descriptor& d = *m.GetDescriptor();
        lua_pushnil(L);
        while (lua_next(L, index)) {
            // Testing the type first also keeps StringArg from rewriting a numeric key during the
            // walk.
            if (lua_type(L, -2) == LUA_TSTRING) {
                if (const FD* f = d.FindFieldByName(StringArg(L, -2))) {
                    if (!Field(m, *f, lua_gettop(L), depth)) {
                        lua_pop(L, 2);
                        return false;
                    }
                }
            }
            lua_pop(L, 1);
        }
        return true;
    }
};

// ---- decoding

void PushInteger(lua_State* L, std::int64_t v) {
    // 9007199254740992 (2^53) goes out as a number, but 9007199254740993 as text, because a double
    // would round it to its neighbour. Encoder::Integer reads both forms back.
    if (v >= -kExactLimit && v <= kExactLimit)
        lua_pushnumber(L, lua_Number(v));
    else
        lua_pushstring(L, std::to_string(v).c_str());
}

// Kept apart from PushInteger because values from 2^63 up do not fit a signed 64-bit integer.
void PushUnsigned(lua_State* L, std::uint64_t v) {
    if (v <= std::uint64_t(kExactLimit))
        lua_pushnumber(L, lua_Number(v));
    else
        lua_pushstring(L, std::to_string(v).c_str());
}

// Declared ahead because PushScalar and PushMessage call each other for nested messages.
void PushMessage(lua_State* L, const gp::Message& m);

// Pushes one value: element i of a repeated field when i is 0 or more, or the singular field when
// i is -1. PushMessage counts on that single value when it stores the result.
void PushScalar(lua_State* L, const gp::Message& m, const FD& f, int i) {
    const gp::Reflection& r = *m.GetReflection();
    const bool rep = i >= 0;
    switch (f.cpp_type()) {
        case FD::CPPTYPE_INT32:
            // A double holds every 32-bit integer exactly, so these cases need no text form.
            lua_pushnumber(L, rep ? r.GetRepeatedInt32(m, &f, i) : r.GetInt32(m, &f));
            return;
        case FD::CPPTYPE_UINT32:
            lua_pushnumber(L, rep ? r.GetRepeatedUInt32(m, &f, i) : r.GetUInt32(m, &f));
            return;
        case FD::CPPTYPE_INT64:
            PushInteger(L, rep ? r.GetRepeatedInt64(m, &f, i) : r.GetInt64(m, &f));
            return;
        case FD::CPPTYPE_UINT64:
            PushUnsigned(L, rep ? r.GetRepeatedUInt64(m, &f, i) : r.GetUInt64(m, &f));
            return;
        case FD::CPPTYPE_DOUBLE:
            lua_pushnumber(L, rep ? r.GetRepeatedDouble(m, &f, i) : r.GetDouble(m, &f));
            return;
        case FD::CPPTYPE_FLOAT:
            lua_pushnumber(L, rep ? r.GetRepeatedFloat(m, &f, i) : r.GetFloat(m, &f));
            return;
        case FD::CPPTYPE_BOOL:
            lua_pushboolean(L, rep ? r.GetRepeatedBool(m, &f, i) : r.GetBool(m, &f));
            return;
        case FD::CPPTYPE_STRING: {
            // The getters may build the string here and return a reference to it, so it has to
            // live until Lua has copied the bytes.
            std::string scratch;
            const std::string& s = rep ? r.GetRepeatedStringReference(m, &f, i, &scratch)
                                       : r.GetStringReference(m, &f, &scratch);
            lua_pushlstring(L, s.data(), s.size());
            return;
        }
        case FD::CPPTYPE_ENUM: {
            const int number = rep ? r.GetRepeatedEnumValue(m, &f, i) : r.GetEnumValue(m, &f);
            // A number without a name in the loaded enum stays a number, a form that encoding
            // accepts back.
            if (const gp::EnumValueDescriptor* v = f.enum_type()->FindValueByNumber(number))
                lua_pushstring(L, v->name().c_str());
            else
                lua_pushnumber(L, number);
            return;
        }
        case FD::CPPTYPE_MESSAGE:
            PushMessage(L, rep ? r.GetRepeatedMessage(m, &f, i) : r.GetMessage(m, &f));
            return;
    }
    lua_pushnil(L);
}

void PushMessage(lua_State* L, const gp::Message& m) {
    // Asked for at each nesting level, which holds its own table, a list or map inside it, and a
    // key and value.
    luaL_checkstack(L, 6, "decoding a message");
    const gp::Descriptor& d = *m.GetDescriptor();
    const gp::Reflection& r = *m.GetReflection();
    lua_createtable(L, 0, d.field_count());
    for (int k = 0; k < d.field_count(); ++k) {
        const FD& f = *d.field(k);
        // Tested before is_repeated, which is true for map fields as well.
        if (f.is_map()) {
            const FD& key = *f.message_type()->map_key();
            const FD& value = *f.message_type()->map_value();
            lua_newtable(L);
            for (int i = 0, n = r.FieldSize(m, &f); i < n; ++i) {
                const gp::Message& entry = r.GetRepeatedMessage(m, &f, i);
                // Key and value are singular fields of the entry, hence -1. A 64-bit key beyond
                // 2^53 becomes a string key in the table.
                PushScalar(L, entry, key, -1);
                PushScalar(L, entry, value, -1);
                lua_rawset(L, -3);
            }
        } else if (f.is_repeated()) {
            const int n = r.FieldSize(m, &f);
            lua_createtable(L, n, 0);
            for (int i = 0; i < n; ++i) {
                PushScalar(L, m, f, i);
                // Protobuf counts elements from 0, Lua sequences from 1.
                lua_rawseti(L, -2, i + 1);
            }
        } else if ((f.cpp_type() == FD::CPPTYPE_MESSAGE || f.containing_oneof()) && !r.HasField(m, &f)) {
            // Nothing was pushed, so the store below must be skipped. It also ends the recursion
            // for types that contain themselves: an unset message reads as a default instance
            // whose own child is unset again, and so on without end. Empty lists and maps do not
            // come here and still get an empty table.
            continue;
        } else {
            PushScalar(L, m, f, -1);
        }
        lua_setfield(L, -2, f.name().c_str());
    }
}

// ---- module functions

int LoadImpl(lua_State* L) {
    Pool& p = PoolOf(L);
    std::size_t n = 0;
    const char* data = luaL_checklstring(L, 1, &n);
    gp::FileDescriptorSet set;
    if (!set.ParseFromArray(data, int(n)))
        return Fail(L, std::string(p.module) + ": the descriptor set cannot be parsed");
    // A file's imports must already be in the pool, so the set has to list them first or an
    // earlier load must have brought them. If one file fails, those built before it stay loaded.
    for (const gp::FileDescriptorProto& file : set.file()) {
        Collector errors;
        const gp::FileDescriptor* fd = p.pool->BuildFileCollectingErrors(file, &errors);
        if (!fd)
            return Fail(L, std::string(p.module) + ": bad descriptor " + file.name() + ": " + errors.text);
        // Building an identical file again returns the descriptor already in the pool; without
        // this test its types would be listed twice.
        if (std::find(p.files.begin(), p.files.end(), fd) == p.files.end()) p.files.push_back(fd);
    }
    lua_pushboolean(L, 1);
    return 1;
}
int Load(lua_State* L) {
    return Raise(L, LoadImpl(L));
}

// Gives nullptr for an unknown name. The descriptor belongs to the pool and is valid until the
// pool is reset.
const gp::Descriptor* MessageType(Pool& p, const char* name) {
    std::string_view n(name);
    if (!n.empty() && n.front() == '.') n.remove_prefix(1);  // ".pkg.Type" as some schemas write it
    return p.pool->FindMessageTypeByName(std::string(n));
}

int EncodeImpl(lua_State* L) {
    Pool& p = PoolOf(L);
    const char* type = luaL_checkstring(L, 1);
    luaL_checktype(L, 2, LUA_TTABLE);
    const gp::Descriptor* d = MessageType(p, type);
    if (!d) return Fail(L, std::string(p.module) + ".encode: unknown message type '" + type + "'");
    // The factory keeps the prototype, while New makes a separate message that the caller has to
    // free.
    std::unique_ptr<gp::Message> m(p.factory->GetPrototype(d)->New());
    Encoder encoder{L, {}, {}, kMaxMessages};
    // Argument 2 was checked to be a table and its index is absolute, as Fill needs.
    if (!encoder.Fill(*m, 2, 0))
        return Fail(L, std::string(p.module) + ".encode " + d->full_name() + ": " + encoder.error);
    std::string bytes;
    // The partial form lets a message without its required fields through, whereas DecodeImpl
    // refuses such bytes.
    if (!m->SerializePartialToString(&bytes))
        return Fail(L, std::string(p.module) + ".encode " + d->full_name() + ": cannot serialize");
    lua_pushlstring(L, bytes.data(), bytes.size());
    return 1;
}
int Encode(lua_State* L) {
    return Raise(L, EncodeImpl(L));
}

int DecodeImpl(lua_State* L) {
    Pool& p = PoolOf(L);
    const char* type = luaL_checkstring(L, 1);
    std::size_t n = 0;
    const char* data = luaL_checklstring(L, 2, &n);
    const gp::Descriptor* d = MessageType(p, type);
    if (!d) return Fail(L, std::string(p.module) + ".decode: unknown message type '" + type + "'");
    std::unique_ptr<gp::Message> m(p.factory->GetPrototype(d)->New());
    if (!m->ParseFromArray(data, int(n)))
        return Fail(L, std::string(p.module) + ".decode " + d->full_name() +
                           ": malformed bytes or missing required fields");
    // The tables hold copies of the data, so the message can be freed on return.
    PushMessage(L, *m);
    return 1;
}
int Decode(lua_State* L) {
    return Raise(L, DecodeImpl(L));
}

int Clear(lua_State* L) {
    // Types must be loaded again afterwards. Tables decoded earlier stay usable, as they hold no
    // descriptors.
    PoolOf(L).Reset();
    return 0;
}

const char* TypeName(const FD& f) {
    return f.type_name();
}
const char* LabelName(const FD& f) {
    // Map fields come out as "repeated", and "optional" covers the singular fields that are not
    // required, whether or not the schema says so.
    return f.is_repeated() ? "repeated" : f.is_required() ? "required" : "optional";
}

// pb.type(name): the full name and "message" or "enum"; nothing when unknown.
int TypeOf(lua_State* L) {
    Pool& p = PoolOf(L);
    const char* name = luaL_checkstring(L, 1);
    if (const gp::Descriptor* d = MessageType(p, name)) {
        lua_pushstring(L, d->full_name().c_str());
        lua_pushliteral(L, "message");
        return 2;
    }
    std::string_view n(name);
    if (!n.empty() && n.front() == '.') n.remove_prefix(1);
    if (const gp::EnumDescriptor* e = p.pool->FindEnumTypeByName(std::string(n))) {
        lua_pushstring(L, e->full_name().c_str());
        lua_pushliteral(L, "enum");
        return 2;
    }
    // No results reads as nil in Lua, so scripts can probe for a type without catching an error.
    return 0;
}

// pb.fields(type): a list of {name, number, type, label, type_name, map}; nothing when unknown.
int Fields(lua_State* L) {
    const gp::Descriptor* d = MessageType(PoolOf(L), luaL_checkstring(L, 1));
    if (!d) return 0;
    lua_createtable(L, d->field_count(), 0);
    for (int i = 0; i < d->field_count(); ++i) {
        const FD& f = *d->field(i);
        lua_createtable(L, 0, 6);
        lua_pushstring(L, f.name().c_str());
        lua_setfield(L, -2, "name");
        lua_pushnumber(L, f.number());
        lua_setfield(L, -2, "number");
        lua_pushstring(L, TypeName(f));
        lua_setfield(L, -2, "type");
        lua_pushstring(L, LabelName(f));
        lua_setfield(L, -2, "label");
        // For a map the message type is the generated entry type, which is not a name from the
        // schema, so type_name is left out and the map flag tells the script.
        if (f.message_type() && !f.is_map()) {
            lua_pushstring(L, f.message_type()->full_name().c_str());
            lua_setfield(L, -2, "type_name");
        } else if (f.enum_type()) {
            lua_pushstring(L, f.enum_type()->full_name().c_str());
            lua_setfield(L, -2, "type_name");
        }
        lua_pushboolean(L, f.is_map());
        lua_setfield(L, -2, "map");
        // The list follows the order of declaration, which may differ from the field numbers.
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

// pb.enum(type, name or number): the number of a name, the name of a number; nothing when unknown.
int EnumOf(lua_State* L) {
    std::string_view n(luaL_checkstring(L, 1));
    if (!n.empty() && n.front() == '.') n.remove_prefix(1);
    const gp::EnumDescriptor* e = PoolOf(L).pool->FindEnumTypeByName(std::string(n));
    if (!e) return 0;
    // lua_type tells 1 from "1": the number is looked up as a value, the string as a name.
    if (lua_type(L, 2) == LUA_TNUMBER) {
        // Where an enum gives several names to one number, this finds the one defined first.
        const gp::EnumValueDescriptor* v = e->FindValueByNumber(int(lua_tonumber(L, 2)));
        if (!v) return 0;
        lua_pushstring(L, v->name().c_str());
        return 1;
    }
    const gp::EnumValueDescriptor* v = e->FindValueByName(luaL_checkstring(L, 2));
    if (!v) return 0;
    lua_pushnumber(L, v->number());
    return 1;
}

// Appends to the list at the top of the stack, a type before the types nested in it. n is shared
// through the recursion and across files, so the list has no gaps.
void AddTypes(lua_State* L, const gp::Descriptor& d, int& n) {
    lua_pushstring(L, d.full_name().c_str());
    lua_rawseti(L, -2, ++n);
    // A map field such as items brings a generated nested type ItemsEntry, which is passed over
    // here.
    for (int i = 0; i < d.nested_type_count(); ++i)
        if (!d.nested_type(i)->options().map_entry()) AddTypes(L, *d.nested_type(i), n);
}

// pb.types(): the full names of every message type loaded, file by file.
int Types(lua_State* L) {
    lua_newtable(L);
    int n = 0;
    for (const gp::FileDescriptor* f : PoolOf(L).files)
        for (int i = 0; i < f->message_type_count(); ++i) AddTypes(L, *f->message_type(i), n);
    return 1;
}

int GcPool(lua_State* L) {
    // Runs the destructor alone, since Lua owns and frees the memory. The closures hold the
    // userdata, so while the state is open this waits until none of them can be reached.
    static_cast<Pool*>(lua_touserdata(L, 1))->~Pool();
    return 0;
}

// Builds the module table around a fresh Pool. The name is kept as a pointer, so it must outlive
// the pool; the callers pass literals.
int OpenCodec(lua_State* L, const char* module,
              std::initializer_list<std::pair<const char*, lua_CFunction>> fns) {
    lua_newtable(L);
    auto* pool = static_cast<Pool*>(lua_newuserdata(L, sizeof(Pool)));
    // Constructed before the metatable is set, so __gc cannot run on raw memory.
    new (pool) Pool(module);
    lua_newtable(L);
    lua_pushcfunction(L, GcPool);
    lua_setfield(L, -2, "__gc");
    lua_setmetatable(L, -2);
    for (const auto& [name, fn] : fns) {
        // The stack is module, pool, copy; the closure takes the copy as its upvalue, which leaves
        // the module table at -3 for the store.
        lua_pushvalue(L, -1);
        lua_pushcclosure(L, fn, 1);
        lua_setfield(L, -3, name);
    }
    // Drops the pool from the stack, leaving the module table as the result; from here the
    // closures keep the pool alive.
    lua_pop(L, 1);
    return 1;
}

}  // namespace

extern "C" int luaopen_pb(lua_State* L) {
    return OpenCodec(L, "pb",
                     {{"load", Load},
                      {"encode", Encode},
                      {"decode", Decode},
                      {"clear", Clear},
                      {"type", TypeOf},
                      {"fields", Fields},
                      {"enum", EnumOf},
                      {"types", Types}});
}

extern "C" int luaopen_protobuf_c(lua_State* L) {
    // Here register is the same function as load in pb, but it fills this module's own pool, so
    // types loaded through one module are unknown to the other.
    return OpenCodec(L, "protobuf.c", {{"register", Load}, {"encode", Encode}, {"decode", Decode}});
}
