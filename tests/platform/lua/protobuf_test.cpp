/*
 * Encodes Lua tables to protobuf bytes and decodes them again, using a compiled schema that is
 * read from disk and handed to Lua as a string. Setup loads the schema into the pb module for each
 * test, while protobuf.c needs its own register call before it knows the types. The tests compare
 * decoded fields with expected values, look up types by name, and match the error text for bad
 * input.
 */
#include <gmock/gmock.h>
#include <google/protobuf/descriptor.pb.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/platform/lua/lua_fixture.h"

namespace luatest {
namespace {

using platform::reflect::Value;
using ::testing::HasSubstr;

// Binary mode keeps the descriptor bytes unchanged. A file that cannot be opened yields an empty
// string, which SetUp turns into a failure.
std::string ReadSchema() {
    std::ifstream in(CORVIX_TEST_SCHEMA, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class Protobuf : public LuaTest {
protected:
    void SetUp() override {
        const Value schema(ReadSchema());
        ASSERT_FALSE(schema.As<std::string>()->empty());
        Run("function SetSchema(s) schema = s end");
        // Passing the bytes as an argument avoids having to escape them inside a Lua chunk. They
        // stay in the global schema, which the round-trip test registers again with protobuf.c.
        lua.CallFunction("SetSchema", std::span<const Value>(&schema, 1));
        Run("pb = require 'pb' assert(pb.load(schema))");
    }
};

// The raw string leaves the backslashes for Lua, so '\0' becomes a zero byte there. The large
// integers are text because a Lua number is a double and cannot hold 9007199254740993. One card
// names its suit and the other gives the number 2, so both enum forms are encoded.
constexpr const char* kHand = R"(
    hand = {
      owner = 'ann\0e', big = '9007199254740993', ubig = '18446744073709551615', small = -5, ratio = 0.25,
      open = true, blob = '\0\1\2', numbers = {1, 2, 3}, scores = { bob = 7, eve = -1 },
      cards = { { suit = 'HEARTS', rank = 12 }, { suit = 2, rank = 1 } },
      stamp = { seconds = 9007199254740992, zone = 'UTC' }, code = 42, unknown_key = 'ignored',
    }
)";

TEST_F(Protobuf, RoundTripsThroughBothModules) {
    Run(kHand);
    Run("t = pb.decode('game.Hand', pb.encode('game.Hand', hand))");
    // Both modules decode bytes that pb encoded, so t and u must agree field by field.
    Run("pc = require 'protobuf.c' assert(pc.register(schema)) u = pc.decode('game.Hand', "
        "pb.encode('game.Hand', hand))");
    // Strings with a zero byte are built with an explicit length, since a plain literal would end
    // at the zero: 'ann' instead of five bytes.
    const struct {
        const char* field;
        Value expected;
    } cases[] = {
        {"owner", Value(std::string("ann\0e", 5))},
        {"big", Value("9007199254740993")},  // beyond 2^53: exact as text
        {"ubig", Value("18446744073709551615")},
        {"stamp.seconds", Value(std::int64_t(1) << 53)},
        {"stamp.zone", Value("UTC")},
        {"small", Value(-5)},
        {"ratio", Value(0.25)},
        {"open", Value(true)},
        {"blob", Value(std::string("\0\1\2", 3))},
        {"numbers", Value(Value::List{1, 2, 3})},
        {"scores.bob", Value(7)},
        {"scores.eve", Value(-1)},
        {"#cards", Value(2)},
        {"cards[1].suit", Value("HEARTS")},
        {"cards[2].suit", Value("SPADES")},
        {"cards[2].rank", Value(1)},
        {"code", Value(42)},
        {"note", Value()},  // the other member of the oneof
    };
    for (const char* table : {"t", "u"}) {
        for (const auto& c : cases) {
            // The length operator has to stand before the table name, so '#cards' becomes
            // '#t.cards', while 'cards[1].suit' becomes 't.cards[1].suit'.
            const std::string field = c.field;
            const std::string expression = field[0] == '#' ? "#" + std::string(table) + "." + field.substr(1)
                                                           : std::string(table) + "." + field;
            SCOPED_TRACE(expression);
            EXPECT_EQ(Eval(expression), c.expected);
        }
    }
    // Unset scalars decode as their defaults, unset messages as nil.
    EXPECT_EQ(Eval("pb.decode('game.Hand', '').small"), Value(0));
    EXPECT_EQ(Eval("pb.decode('game.Hand', '').stamp"), Value());
    EXPECT_EQ(Eval("pb.decode('game.Hand', '').owner"), Value(""));
}

TEST_F(Protobuf, InspectsTypesFieldsAndEnums) {
    // The call returns two values, the name and the kind. Run keeps both, where Eval would drop
    // the second.
    EXPECT_EQ(Run("return pb.type('game.Hand')"),
              (platform::lua::Values{Value("game.Hand"), Value("message")}));
    // A leading dot is accepted in the query and is absent from the name that comes back.
    EXPECT_EQ(Run("return pb.type('.game.Suit')"),
              (platform::lua::Values{Value("game.Suit"), Value("enum")}));
    // An unknown name returns no values at all, not a nil.
    EXPECT_TRUE(Run("return pb.type('game.Nope')").empty());
    EXPECT_EQ(Eval("pb.enum('game.Suit', 'SPADES')"), Value(2));
    EXPECT_EQ(Eval("pb.enum('game.Suit', 1)"), Value("HEARTS"));
    // Lua counts from 1, so this is the eighth field. Its name, label and type are joined without
    // separators: 'cards', 'repeated', 'game.Card'.
    EXPECT_EQ(Eval("pb.fields('game.Hand')[8].name .. pb.fields('game.Hand')[8].label .. "
                   "pb.fields('game.Hand')[8].type_name"),
              Value("cardsrepeatedgame.Card"));
    EXPECT_EQ(Eval("pb.fields('game.Hand')[10].map"), Value(true));
    // The list holds message types; the enum game.Suit is not in it.
    EXPECT_EQ(Eval("table.concat(pb.types(), ' ')"), Value("common.Stamp game.Card game.Hand game.Node"));
    Run("pb.clear()");
    EXPECT_TRUE(Run("return pb.type('game.Hand')").empty());
}

TEST_F(Protobuf, BadInputIsALuaErrorWithAClearMessage) {
    // A descriptor set that parses well but refers to a type nobody defines, so loading gets past
    // the parser and fails when the file is built.
    google::protobuf::FileDescriptorSet broken;
    auto* file = broken.add_file();
    file->set_name("broken.proto");
    file->set_syntax("proto3");
    auto* message = file->add_message_type();
    message->set_name("Broken");
    auto* field = message->add_field();
    field->set_name("x");
    field->set_number(1);
    field->set_label(google::protobuf::FieldDescriptorProto::LABEL_OPTIONAL);
    field->set_type_name(".missing.Type");
    const Value brokenBytes(broken.SerializeAsString());
    Run("function SetBroken(b) brokenSet = b end");
    lua.CallFunction("SetBroken", std::span<const Value>(&brokenBytes, 1));

    // The doubled backslashes reach Lua as '\255', and three such bytes form a varint that never
    // ends. protobuf.c does not know game.Hand here because only pb has loaded the schema. In the
    // last case each round doubles the tree: after k rounds it stands for 2^(k+1) - 1 messages, so
    // 18 rounds already give 524287, past the limit of 262144, although only a few tables exist.
    const struct {
        const char* chunk;
        const char* error;
    } cases[] = {
        {"pb.load('\\255\\255\\255')", "pb: the descriptor set cannot be parsed"},
        {"pb.load(brokenSet)", "bad descriptor broken.proto"},
        {"pb.encode('game.Nope', {})", "pb.encode: unknown message type 'game.Nope'"},
        {"pb.decode('game.Hand', '\\255\\255\\255')", "pb.decode game.Hand: malformed bytes"},
        {"pb.encode('game.Hand', { small = 'x' })", "field game.Hand.small expects an integer, got string"},
        {"pb.encode('game.Hand', { small = 1.5 })", "expects an integer in range"},
        {"pb.encode('game.Hand', { small = 2 ^ 40 })", "expects an integer in range"},
        {"pb.encode('game.Card', { suit = 'CLUBS' })", "game.Suit has no value 'CLUBS'"},
        {"pb.encode('game.Hand', { cards = 5 })", "field game.Hand.cards expects a table"},
        {"pb.encode('game.Hand', { cards = { 5 } })", "field game.Hand.cards expects a table, got number"},
        {"pb.encode('game.Hand', { scores = { bob = 'x' } })", "expects an integer"},
        {"require('protobuf.c').decode('game.Hand', '')", "protobuf.c.decode: unknown message type"},
        {"pb.encode('game.Hand')", "bad argument #2"},
        // Tables that hold themselves, or share sub-tables down many levels, once encoded without end.
        {"local t = {} t.children = {t, t} pb.encode('game.Node', t)", "a game.Node table contains itself"},
        {"local n = {name = 'leaf'} for i = 1, 40 do n = {children = {n, n}} end pb.encode('game.Node', n)",
         "more than 262144 messages"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        EXPECT_THAT(ErrorOf(c.chunk), HasSubstr(c.error));
    }
    // The pool still serves what it had, and a table used twice side by side is no cycle.
    EXPECT_EQ(Eval("pb.decode('game.Card', pb.encode('game.Card', { rank = 3 })).rank"), Value(3));
    // The same leaf appears twice under one parent and is encoded twice, so two children come
    // back.
    EXPECT_EQ(Eval("#pb.decode('game.Node', pb.encode('game.Node', (function() local leaf = {name = 'x'} "
                   "return {children = {leaf, leaf}} end)())).children"),
              Value(2));
}

}  // namespace
}  // namespace luatest
