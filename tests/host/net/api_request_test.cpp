// The HTTP API queue of NetManager against the loopback server: admission, priorities, duplicates, the
// attempt loop and its results, and the request forms on the wire.

#include <algorithm>
#include <optional>

#include "host/net/api_request.h"
#include "platform/lua/state.h"
#include "platform/reflect/registry.h"
#include "tests/host/net/net_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"

namespace Corvix::test {
namespace {

namespace web = platform::web;

// One delivery, with the queue as the listener saw it.
struct Delivery {
    std::string key;
    Value table;
    Value uid;
    // Both counts are taken inside the listener, so they show the queue at the moment of delivery,
    // not after the frame has ended.
    int running = 0;
    int waiting = 0;
    // Stays empty when nothing runs at the delivery.
    std::string lastStarted;  // key of the newest running call
};

// Drives the queue one call at a time or several at once and keeps a snapshot for each delivery. A
// test submits with Call, pumps frames until enough deliveries are in, then compares the snapshots
// with the server's own record of requests.
class ApiRequestTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        content.Write("ok.txt", "fine");
        net->RegisterRcvListener(platform::reflect::Callable::Of([this](std::span<const Value> args) {
            Delivery d{*args[0].As<std::string>(), args[1], args[2], net->GetRequestingCount(),
                       net->GetWaitCount(),        ""};
            // The newest call is the last entry because the running list keeps the order of
            // starting. The check for an empty list matters: the last delivery of a test can find
            // nothing running, and back() on an empty container is undefined.
            if (!net->RequestingDict.empty()) d.lastStarted = net->RequestingDict.back().first;
            deliveries.push_back(std::move(d));
            return platform::reflect::Result<Value>(Value());
        }));
    }

    // A call whose address is the server's base + key (the key is the path).
    void Call(const std::string& key, int priority = 1, int retries = 3) {
        // The 7 is the uid that must come back with the result, and the 10 is the time-out, long
        // enough that none of these calls ends by it.
        net->RequestAPI(server.Url("/"), key, "", {}, {}, 7, priority, retries, 10);
    }
    bool PumpUntilDelivered(std::size_t count) {
        // At least, not exactly: one frame may deliver several results, and an exact match could
        // then be stepped over and never come true.
        return PumpUntil([&] { return deliveries.size() >= count; });
    }
    // Sorted, because calls that run side by side may end in any order.
    std::vector<std::string> DeliveredKeys() const {
        std::vector<std::string> keys;
        for (const auto& d : deliveries) keys.push_back(d.key);
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    TempDir content;
    // Must stay below content: members are built in order of declaration, and the server takes its
    // folder from content.
    HttpServer server{content.Path()};
    std::vector<Delivery> deliveries;
};

TEST_F(ApiRequestTest, ThreeRunAndTheFourthStartsWhenOneEnds) {
    // No frame runs between these submissions and the checks below, so no call can end in between:
    // three take the slots and "c" has to wait.
    for (const char* key : {"ok.txt", "a", "b", "c"}) Call(key);
    EXPECT_EQ(net->GetRequestingCount(), 3);
    EXPECT_EQ(net->GetWaitCount(), 1);
    EXPECT_EQ(net->GetWaitSetting(0)->APIKey(), "c");
    // Keys already running or waiting are dropped without any delivery.
    Call("ok.txt");
    // "ok.txt" above repeats a running key and "c" a waiting one, so both lists are searched for
    // duplicates.
    Call("c");
    EXPECT_EQ(net->GetRequestingCount(), 3);
    EXPECT_EQ(net->GetWaitCount(), 1);

    ASSERT_TRUE(PumpUntilDelivered(4));
    // The first end refills the slot before the result is delivered.
    EXPECT_EQ(deliveries[0].running, 3);
    // "c" has already moved from the waiting list to the free slot.
    EXPECT_EQ(deliveries[0].waiting, 0);
    EXPECT_EQ(deliveries[0].lastStarted, "c");
    // Gives a wrongly accepted duplicate time to deliver, which would show as a fifth key below.
    engine.Frames(5);
    EXPECT_EQ(DeliveredKeys(), (std::vector<std::string>{"a", "b", "c", "ok.txt"}));
    EXPECT_EQ(server.Requests().size(), 4u);
    EXPECT_EQ(net->GetRequestingCount(), 0);
}

TEST_F(ApiRequestTest, NegativePrioritiesUseTheExtraSlotsOnSubmissionOnly) {
    // Priority 1 fills the three ordinary slots. The two calls at -1 still start and bring the
    // count to five; after that "n3" finds the extra slots taken too, and "p4" is over the
    // ordinary limit.
    for (const char* key : {"p1", "p2", "p3"}) Call(key, 1);
    Call("n1", -1);
    Call("n2", -1);
    EXPECT_EQ(net->GetRequestingCount(), 5);
    Call("n3", -1);
    Call("p4", 1);
    EXPECT_EQ(net->GetWaitCount(), 2);

    ASSERT_TRUE(PumpUntilDelivered(7));
    // A refill needs fewer than three running, whatever the priority. From 5 running and 2
    // waiting, the first two ends leave 4 and 3 and start nothing. The third leaves 2, so "n3"
    // starts and it is 3 again with 1 waiting; the fourth does the same for "p4". With nobody
    // waiting, the count then falls to 0.
    const struct {
        int running, waiting;
    } expected[] = {{4, 2}, {3, 2}, {3, 1}, {3, 0}, {2, 0}, {1, 0}, {0, 0}};
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE("delivery " + std::to_string(i));
        EXPECT_EQ(deliveries[i].running, expected[i].running);
        EXPECT_EQ(deliveries[i].waiting, expected[i].waiting);
    }
    // "n3" goes before "p4" since the lower number is served first.
    EXPECT_EQ(deliveries[2].lastStarted, "n3");
    EXPECT_EQ(deliveries[3].lastStarted, "p4");
}

TEST_F(ApiRequestTest, WaitingCallsStartInPriorityOrder) {
    for (const char* key : {"r1", "r2", "r3"}) Call(key);
    // Submitted as 3, 0, 2 so that neither the order of arrival nor its reverse gives the expected
    // 0, 2, 3.
    Call("w3", 3);
    Call("w0", 0);
    Call("w2", 2);
    std::vector<int> order;
    for (int i = 0; i < net->GetWaitCount(); ++i) order.push_back(net->GetWaitSetting(i)->_priority);
    EXPECT_EQ(order, (std::vector<int>{0, 2, 3}));
    // Outside the list: a fresh default setting.
    EXPECT_EQ(net->GetWaitSetting(3)->_priority, 1);
    EXPECT_EQ(net->GetRequestSetting(-1)->APIKey(), "");

    ASSERT_TRUE(PumpUntilDelivered(3));
    // Which call ends first does not matter here: each end frees one slot, and the head of the
    // waiting list takes it before the delivery.
    EXPECT_EQ(deliveries[0].lastStarted, "w0");
    EXPECT_EQ(deliveries[1].lastStarted, "w2");
    EXPECT_EQ(deliveries[2].lastStarted, "w3");
}

TEST_F(ApiRequestTest, ResultsOfTheAttemptLoop) {
    server.SetFault("/drop", HttpFault::Drop());
    server.SetFault("/fail", HttpFault::Status(500));
    const struct {
        const char* key;
        // The number of attempts in total, not of repeats after the first. With 0 no request is
        // made, and the result is "unknown" with response code 0.
        int retries;
        std::size_t requests;                  // received by the server
        // No value means the result must carry no errorcode, which is how a script tells success
        // from failure.
        std::optional<std::string> errorcode;  // "*": any non-empty text
        std::string content;
        int responseCode;
    } cases[] = {
        // First, while no connection to the server is pooled: the library retries a dropped request by
        // itself only on a reused connection, so here each attempt is one request.
        {"drop", 2, 2, "*", "", 0},
        {"ok.txt", 3, 1, std::nullopt, "fine", 200},
        {"fail", 3, 1, "HTTP/1.1 500 Internal Server Error", "status 500", 500},
        {"none", 0, 0, "unknown", "", 0},
        {"missing", 3, 1, "HTTP/1.1 404 Not Found", "no such file", 404},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // Emptied so that the wait below ends with this case's delivery and not with an earlier
        // one.
        deliveries.clear();
        // The server's record grows over all cases, so a case is judged by the difference. "fail"
        // may try 3 times yet adds 1, because a status of 500 is an answer and ends the loop;
        // "drop" gets no answer and uses both its attempts.
        const std::size_t before = server.Requests().size();
        Call(c.key, 1, c.retries);
        ASSERT_TRUE(PumpUntilDelivered(1));
        EXPECT_EQ(server.Requests().size() - before, c.requests);
        const Delivery& d = deliveries[0];
        EXPECT_EQ(d.key, c.key);
        EXPECT_EQ(d.uid, Value(7));
        const Value errorcode = Field(d.table, "errorcode");
        if (!c.errorcode)
            EXPECT_TRUE(errorcode.IsNil());
        else if (*c.errorcode == "*")
            EXPECT_FALSE(errorcode.As<std::string>()->empty());
        else
            EXPECT_EQ(errorcode, Value(*c.errorcode));
        EXPECT_EQ(Field(d.table, "content"), Value(c.content));
        EXPECT_EQ(Field(d.table, "responseCode"), Value(c.responseCode));
        EXPECT_EQ(Field(d.table, "is_http"), Value(true));
        EXPECT_EQ(net->GetRequestingCount(), 0);
    }
}

TEST_F(ApiRequestTest, RequestFormsOnTheWire) {
    const StringPairs headers{{"X-Token", "t1"}};
    // Holds a space, an ampersand and an equals sign, which would break the query apart if sent
    // raw: "a b" and "x&y=z" must arrive as a%20b=x%26y%3Dz.
    const StringPairs params{{"a b", "x&y=z"}, {"n", "1"}};
    // The outer key "f" does not reach the wire; the part is named by the section's own name,
    // "upload".
    const FileSections files{{"f", web::FormSection{"upload", {'P', 'K'}, "log.zip", ""}}};
    // With an empty file name the part is sent without one, as a plain form field.
    const web::FormSection data{"meta", {'h', 'i'}, "", ""};
    const struct {
        const char* name;
        std::string base;
        std::string body;
        bool sections;
        std::string method;
        // The key is appended to the base before the parameters. If the address then already has a
        // question mark, they follow with an ampersand: "/q?v=2&" and "get" give
        // "/q?v=2&get&a%20b=...".
        std::string target;
        // Headers go out with a POST alone; a GET drops them.
        bool headerSent;
    } cases[] = {
        {"GET with query after ?", "/", "", false, "GET", "/get?a%20b=x%26y%3Dz&n=1", false},
        {"GET with query after &", "/q?v=2&", "", false, "GET", "/q?v=2&get&a%20b=x%26y%3Dz&n=1", false},
        {"sections without a body stay a GET", "/", "", true, "GET", "/get?a%20b=x%26y%3Dz&n=1", false},
        {"POST of the body", "/", "payload", false, "POST", "/get?a%20b=x%26y%3Dz&n=1", true},
        {"POST of the sections", "/", "payload", true, "POST", "/get?a%20b=x%26y%3Dz&n=1", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        deliveries.clear();
        const std::size_t before = server.Requests().size();
        // The same key can be used again for every case because the previous call has ended by
        // then; while it ran, this one would be dropped as a duplicate.
        net->RequestAPI(server.Url(c.base), "get", c.body, params, headers, 1, 1, 3, 10,
                        c.sections ? std::optional(files) : std::nullopt,
                        c.sections ? std::optional(data) : std::nullopt);
        ASSERT_TRUE(PumpUntilDelivered(1));
        const auto requests = server.Requests();
        // Fatal, since back() below needs a request to look at.
        ASSERT_EQ(requests.size(), before + 1);
        const RecordedRequest& r = requests.back();
        EXPECT_EQ(r.method, c.method);
        EXPECT_EQ(r.target, c.target);
        EXPECT_EQ(r.Header("X-Token").has_value(), c.headerSent);
        if (c.method != "POST") continue;
        if (!c.sections) {
            EXPECT_EQ(r.body, c.body);
            // A plain body is sent without any content type, while the multipart form needs one to
            // carry its boundary.
            EXPECT_FALSE(r.Header("Content-Type").has_value());
            continue;
        }
        const auto parts = ParseMultipart(r.Header("Content-Type").value_or(""), r.body);
        ASSERT_TRUE(parts.has_value());
        // The file sections come first and the data section last.
        ASSERT_EQ(parts->size(), 2u);
        EXPECT_EQ((*parts)[0].name, "upload");
        EXPECT_EQ((*parts)[0].fileName, "log.zip");
        EXPECT_EQ((*parts)[0].data, "PK");
        EXPECT_EQ((*parts)[1].name, "meta");
        EXPECT_FALSE((*parts)[1].fileName.has_value());
        EXPECT_EQ((*parts)[1].data, "hi");
    }
}

TEST_F(ApiRequestTest, ScriptsPassTablesWithNamedFields) {
    const Value params = Value::Map{{"k", "v w"}};
    const Value headers = Value::Map{{"X-Id", "9"}};
    const auto* info = platform::reflect::Registry::Find<NetManager>();
    ASSERT_NE(info, nullptr);
    // Stops after the uid, so priority, attempts and time-out take their defaults; the 10 checked
    // below is the default time-out.
    const Value args[] = {Value(server.Url("/")), Value("ok.txt"), Value(""), params, headers, Value(3)};
    ASSERT_TRUE(info->Call(net, "RequestAPI", args));
    ASSERT_EQ(net->GetRequestingCount(), 1);
    EXPECT_EQ(net->GetRequestSetting(0)->SVRUrl(), server.Url("/ok.txt?k=v%20w"));
    EXPECT_EQ(net->GetRequestSetting(0)->Headers(), (StringPairs{{"X-Id", "9"}}));
    EXPECT_EQ(net->GetRequestSetting(0)->_outTime, 10);

    // Malformed tables submit nothing: a number, a list, a field that is no text.
    const Value badTables[] = {Value(3), Value(Value::List{Value("k"), Value("v")}),
                               Value(Value::Map{{"k", 1}})};
    for (const Value& bad : badTables) {
        SCOPED_TRACE(platform::reflect::Describe(bad));
        // A fresh key, so that a rejected table cannot be mistaken for a dropped duplicate of the
        // running "ok.txt".
        const Value call[] = {Value(server.Url("/")), Value("other"), Value(""), bad, headers, Value(3)};
        // The call itself succeeds even with a bad table; the refusal shows in the unchanged
        // counts, where the 1 is still the first call.
        ASSERT_TRUE(info->Call(net, "RequestAPI", call));
        EXPECT_EQ(net->GetRequestingCount(), 1);
        EXPECT_EQ(net->GetWaitCount(), 0);
    }
}

TEST_F(ApiRequestTest, LuaTablesReachTheRequestAndComeBackWithNamedFields) {
    platform::lua::State lua;
    lua.BindClasses();
    // The listener writes to a global, which lets the test poll for it from outside through _G.
    ASSERT_TRUE(lua.DoString(R"(
        function Send(net, url)
            net:RegisterRcvListener(function(key, t, uid)
                got = key .. '|' .. t.content .. '|' .. t.responseCode .. '|' .. tostring(t.is_http) .. '|' .. uid
            end)
            net:RequestAPI(url, 'ok.txt', '', {k = 'v w', a = '1'}, {['X-Id'] = '9'}, 4)
        end)"));
    const Value args[] = {Value(net), Value(server.Url("/"))};
    const auto sent = lua.CallFunction("Send", args);
    // Two layers: the outer one says whether the function was found, the inner one whether it ran
    // without an error.
    ASSERT_TRUE(sent && *sent) << (sent && !*sent ? sent->Failure().Text() : "missing");
    ASSERT_EQ(net->GetRequestingCount(), 1);
    // Named fields from a table arrive in key order.
    EXPECT_EQ(net->GetRequestSetting(0)->SVRUrl(), server.Url("/ok.txt?a=1&k=v%20w"));
    EXPECT_EQ(net->GetRequestSetting(0)->Headers(), (StringPairs{{"X-Id", "9"}}));
    ASSERT_TRUE(PumpUntil([&] { return !lua.GetTable("_G").Get("got").IsNil(); }));
    EXPECT_EQ(lua.GetTable("_G").Get("got"), Value("ok.txt|fine|200|true|4"));
}

TEST_F(ApiRequestTest, ClearedCallsDeliverButFreeNoSlot) {
    server.SetFault("/stall/ok.txt", HttpFault::Stall());
    // The first three calls take the slots and "c" waits, so the clearing below meets both lists
    // filled.
    net->RequestAPI(server.Url("/"), "ok.txt", "", {}, {}, 1, 1, 3, 30);
    Call("a");
    Call("b");
    Call("c");
    net->ClearSchedule();
    EXPECT_EQ(net->GetRequestingCount(), 0);
    EXPECT_EQ(net->GetWaitCount(), 0);
    // A new call under a key still in flight from before the clearing.
    net->RequestAPI(server.Url("/stall/"), "ok.txt", "", {}, {}, 2, 1, 3, 30);
    // Accepted because duplicates are looked up in the lists, which are now empty, and not among
    // the transfers still going on. Its stalled address keeps it running through the checks below.
    ASSERT_EQ(net->GetRequestingCount(), 1);

    // Three and not four: "c" was still waiting when the list was cleared, so it never started.
    ASSERT_TRUE(PumpUntilDelivered(3));
    EXPECT_EQ(DeliveredKeys(), (std::vector<std::string>{"a", "b", "ok.txt"}));
    // The old call's end left the new call's entry in place, and nothing was refilled.
    ASSERT_EQ(net->GetRequestingCount(), 1);
    // Old and new call share a key, so the address is what shows which of them holds the entry.
    EXPECT_EQ(net->GetRequestSetting(0)->SVRUrl(), server.Url("/stall/ok.txt"));
    EXPECT_EQ(net->GetWaitCount(), 0);
}

}  // namespace
}  // namespace Corvix::test
