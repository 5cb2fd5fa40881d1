#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/routine.h"
#include "platform/core/scene_object.h"
#include "platform/web/web_request.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/http_server.h"
#include "tests/support/temp_dir.h"
#include "tools/content-coding/content_coding.h"

namespace platform::web {
namespace {

using Corvix::test::HttpFault;
using Corvix::test::HttpServer;
using Corvix::test::TempDir;

ByteBuffer ToBytes(std::string_view text) {
    return ByteBuffer(text.begin(), text.end());
}
std::string ToString(const ByteBuffer& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Polls until every request finished; the cap only keeps a broken build from hanging the run.
void PollUntilDone(RequestSystem& system, const std::vector<WebRequest*>& requests) {
    const auto allDone = [&] {
        for (const WebRequest* r : requests)
            if (!r->IsDone()) return false;
        return true;
    };
    for (int i = 0; i < 3000 && !allDone(); ++i) system.Poll(20);
}

struct ServedFolder {
    TempDir dir;
    HttpServer server{dir.Path()};
};

// Every outcome a caller branches on, sent together so the time-outs overlap.
TEST(WebRequest, Outcomes) {
    ServedFolder f;
    const std::string tenThousand(10000, 'x');
    f.dir.Write("ok.txt", "hello");
    for (const char* name :
         {"stall.bin", "slow.bin", "drop.bin", "short.bin", "late.bin", "boom.bin", "bad.bin"})
        f.dir.Write(name, tenThousand);
    f.server.SetFault("/boom.bin", HttpFault::Status(500));
    f.server.SetFault("/bad.bin", HttpFault::Status(400));
    f.server.SetFault("/stall.bin", HttpFault::Stall());
    f.server.SetFault("/slow.bin", HttpFault::Slow(5, 30));
    f.server.SetFault("/drop.bin", HttpFault::Drop());
    f.server.SetFault("/short.bin", HttpFault::WrongLength());
    f.server.SetFault("/late.bin", HttpFault::DelayHeaders(30000));
    const std::string missingFile = (f.dir.Path() / "absent.txt").string();

    const struct Case {
        const char* name;
        std::string url;
        int timeout;
        bool networkError;
        bool httpError;
        std::string error;  // exact, or a part of it when `errorPart`
        bool errorPart;
        long status;
        float progress;
        std::string body;
        Failure failure;
    } cases[] = {
        {"200", f.server.Url("/ok.txt"), 0, false, false, "", false, 200, 1.f, "hello", Failure::None},
        {"404", f.server.Url("/nothing.txt"), 0, false, true, "HTTP/1.1 404 Not Found", false, 404, 1.f,
         "no such file", Failure::NotFound},
        {"400 is the first error", f.server.Url("/bad.bin"), 0, false, true, "HTTP/1.1 400 Bad Request",
         false, 400, 1.f, "status 400", Failure::HttpStatus},
        {"500", f.server.Url("/boom.bin"), 0, false, true, "HTTP/1.1 500 Internal Server Error", false, 500,
         1.f, "status 500", Failure::HttpStatus},
        {"stall", f.server.Url("/stall.bin"), 2, true, false, "timed out", true, 200, 0.5f,
         tenThousand.substr(0, 5000), Failure::TimedOut},
        {"slow but steady", f.server.Url("/slow.bin"), 60, false, false, "", false, 200, 1.f, tenThousand,
         Failure::None},
        {"dropped connection", f.server.Url("/drop.bin"), 0, true, false, "Empty reply from server", false, 0,
         0.f, "", Failure::Network},
        {"wrong length", f.server.Url("/short.bin"), 0, true, false, "100 bytes remaining", true, 200,
         10000.f / 10100.f, tenThousand, Failure::Network},
        {"missing file", "file://" + missingFile, 0, true, false, missingFile + ": not found", false, 0, 0.f,
         "", Failure::NotFound},
        {"time-out", f.server.Url("/late.bin"), 2, true, false, "timed out", true, 0, 0.f, "",
         Failure::TimedOut},
    };

    RequestSystem system;
    std::vector<std::unique_ptr<WebRequest>> requests;
    std::vector<WebRequest*> pending;
    for (const Case& c : cases) {
        requests.push_back(WebRequest::Get(c.url));
        requests.back()->SetTimeout(c.timeout);
        ASSERT_TRUE(requests.back()->Send(system));
        pending.push_back(requests.back().get());
    }
    // Progress is sampled at every poll to check that it never goes back.
    std::vector<float> last(pending.size(), 0.f);
    bool monotonic = true;
    for (int i = 0; i < 3000 && system.RunningCount() > 0; ++i) {
        system.Poll(20);
        for (size_t r = 0; r < pending.size(); ++r) {
            monotonic &= pending[r]->Progress() >= last[r];
            last[r] = pending[r]->Progress();
        }
    }
    EXPECT_TRUE(monotonic);

    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const WebRequest& r = *requests[i];
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(r.IsDone());
        EXPECT_EQ(r.IsNetworkError(), c.networkError);
        EXPECT_EQ(r.IsHttpError(), c.httpError);
        if (c.errorPart) {
            EXPECT_NE(r.Error().find(c.error), std::string_view::npos) << r.Error();
        } else {
            EXPECT_EQ(r.Error(), c.error);
        }
        EXPECT_EQ(r.Status(), c.status);
        EXPECT_FLOAT_EQ(r.Progress(), c.progress);
        EXPECT_EQ(r.Text(), c.body);
        EXPECT_EQ(ToString(r.FailureKind()), ToString(c.failure));
    }
}

TEST(WebRequest, LocalAddresses) {
    TempDir dir;
    dir.Write("content/list.txt", "\xEF\xBB\xBFname|md5");
    dir.Write("content/plain.txt", "abc");
    const std::string root = dir.Str();  // absolute, starts with "/"
    const struct {
        const char* name;
        std::string url;
        std::string error;
        std::string text;
        size_t bytes;
        Failure failure = Failure::None;
    } cases[] = {
        {"two slashes", "file://" + root.substr(1) + "/content/plain.txt", "", "abc", 3},
        {"three slashes", "file://" + root + "/content/plain.txt", "", "abc", 3},
        {"four slashes", "file:///" + root + "/content/plain.txt", "", "abc", 3},
        {"plain path", root + "/content/plain.txt", "", "abc", 3},
        {"query ignored", "file://" + root + "/content/plain.txt?123", "", "abc", 3},
        {"byte-order mark dropped from text only", root + "/content/list.txt", "", "name|md5", 11},
        {"parent segment refused", root + "/content/../content/plain.txt",
         root + "/content/../content/plain.txt: invalid address", "", 0, Failure::InvalidAddress},
        {"folder", root + "/content", root + "/content: is a folder", "", 0, Failure::LocalFile},
    };
    RequestSystem system;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto request = WebRequest::Get(c.url);
        ASSERT_TRUE(request->Send(system));
        EXPECT_FALSE(request->IsDone());  // completions happen only inside Poll
        system.Poll();
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->IsNetworkError(), !c.error.empty());
        EXPECT_EQ(request->Status(), 0);
        EXPECT_EQ(request->Text(), c.text);
        EXPECT_EQ(request->Bytes().size(), c.bytes);
        EXPECT_FLOAT_EQ(request->Progress(), c.error.empty() ? 1.f : 0.f);
        EXPECT_EQ(request->FailureKind(), c.failure);
    }
}

TEST(WebRequest, PostHeadersAndReuse) {
    ServedFolder f;
    f.dir.Write("a.txt", "A");
    const std::vector<std::pair<std::string, std::string>> custom = {{"X-Token", "t1"},
                                                                     {"Content-Type", "b"}};
    const struct {
        const char* name;
        std::unique_ptr<WebRequest> request;
        std::string method;
        std::optional<std::string> contentType;  // as received
        std::string body;
    } rows[] = {
        {"get", WebRequest::Get(f.server.Url("/a.txt?k=v")), "GET", std::nullopt, ""},
        {"post with type", WebRequest::Post(f.server.Url("/echo"), ToBytes("x=1"), "application/json"),
         "POST", "application/json", "x=1"},
        {"post without type sends none", WebRequest::Post(f.server.Url("/echo"), ToBytes("raw"), ""), "POST",
         std::nullopt, "raw"},
        {"empty post", WebRequest::Post(f.server.Url("/echo"), {}, "text/plain"), "POST", "text/plain", ""},
    };
    RequestSystem system;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(row.request->SetHeader("X-Token", "t1"));
        EXPECT_FALSE(row.request->SetHeader("X-Bad", "v\r\nInjected: 1"));
        EXPECT_FALSE(row.request->SetHeader("Bad:Name", "v"));
        ASSERT_TRUE(row.request->Send(system));
        EXPECT_FALSE(row.request->SetHeader("X-Late", "1"));
        EXPECT_FALSE(row.request->Send(system));
        PollUntilDone(system, {row.request.get()});
        EXPECT_EQ(row.request->Error(), "");
    }
    const auto received = f.server.Requests();
    ASSERT_EQ(received.size(), std::size(rows));
    for (size_t i = 0; i < received.size(); ++i) {
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(received[i].method, rows[i].method);
        EXPECT_EQ(received[i].Header("Content-Type"), rows[i].contentType);
        EXPECT_EQ(received[i].Header("X-Token"), "t1");
        EXPECT_EQ(received[i].Header("X-Bad"), std::nullopt);
        EXPECT_EQ(received[i].Header("Injected"), std::nullopt);
        EXPECT_EQ(received[i].body, rows[i].body);
        if (rows[i].method == "POST") {
            EXPECT_EQ(rows[i].request->Text(), rows[i].body);
        }
        // One connection serves every request in turn.
        EXPECT_EQ(received[i].connection, received[0].connection);
    }
    EXPECT_EQ(received[0].target, "/a.txt?k=v");
}

TEST(WebRequest, MultipartRoundTrip) {
    ServedFolder f;
    std::string binary = "line\r\n--not-a-boundary\r\n";
    binary += '\0';
    binary += "\xff";
    const std::vector<FormSection> sections = {
        {"avatar", ToBytes(binary), "face.png", "image/png"},
        {"log", ToBytes("text"), "a\"b\r\nX-Evil: 1.txt", ""},
        {"meta", ToBytes("{\"k\":1}"), "", "application/json"},
        {"note", ToBytes(""), "", ""},
    };
    const MultipartBody encoded = EncodeMultipart(sections);
    EXPECT_EQ(encoded.contentType, "multipart/form-data; boundary=" + encoded.boundary);
    EXPECT_TRUE(ToString(encoded.body).ends_with("\r\n--" + encoded.boundary + "--"));
    EXPECT_NE(EncodeMultipart(sections).boundary, encoded.boundary);

    RequestSystem system;
    auto request = WebRequest::Post(f.server.Url("/upload"), encoded);
    ASSERT_TRUE(request->Send(system));
    PollUntilDone(system, {request.get()});
    ASSERT_EQ(request->Error(), "");
    const auto received = f.server.Requests();
    ASSERT_EQ(received.size(), 1u);
    const auto type = received[0].Header("Content-Type");
    ASSERT_TRUE(type);
    const auto parts = Corvix::test::ParseMultipart(*type, received[0].body);
    ASSERT_TRUE(parts);
    ASSERT_EQ(parts->size(), sections.size());
    const struct {
        std::optional<std::string> fileName;
        std::optional<std::string> contentType;
    } expected[] = {
        {"face.png", "image/png"},
        {"a%22b%0D%0AX-Evil: 1.txt", "application/octet-stream"},
        {std::nullopt, "application/json"},
        {std::nullopt, std::nullopt},
    };
    for (size_t i = 0; i < sections.size(); ++i) {
        SCOPED_TRACE(sections[i].name);
        EXPECT_EQ((*parts)[i].name, sections[i].name);
        EXPECT_EQ((*parts)[i].fileName, expected[i].fileName);
        EXPECT_EQ((*parts)[i].contentType, expected[i].contentType);
        EXPECT_EQ((*parts)[i].data, ToString(sections[i].data));
    }
}

TEST(WebRequest, EscapeUrl) {
    const struct {
        const char* text;
        const char* escaped;
    } cases[] = {
        {"", ""},
        {"AZaz09-_.~", "AZaz09-_.~"},
        {"a b", "a%20b"},
        {"k=v&x?y/z+#%", "k%3Dv%26x%3Fy%2Fz%2B%23%25"},
        {"\xC3\xA9\xE4\xB8\xAD", "%C3%A9%E4%B8%AD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeUrl(c.text), c.escaped);
    }
}

// A running request ends cleanly when its owner disposes of it or when the system goes first.
TEST(WebRequest, EndsEarly) {
    ServedFolder f;
    f.dir.Write("stall.bin", std::string(1000, 'x'));
    f.server.SetFault("/stall.bin", HttpFault::Stall());
    const struct {
        const char* name;
        bool disposeRequest;  // else the system is destroyed
        std::string_view error;
        Failure failure;
    } cases[] = {
        {"dispose", true, kErrorCancelled, Failure::Cancelled},
        {"system destroyed", false, kErrorShutDown, Failure::ShutDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto system = std::make_unique<RequestSystem>();
        auto request = WebRequest::Get(f.server.Url("/stall.bin"));
        Handle<WebRequest> handle(request.get());
        ASSERT_TRUE(request->Send(*system));
        for (int i = 0; i < 3000 && request->Progress() < 0.5f; ++i) system->Poll(20);
        ASSERT_FLOAT_EQ(request->Progress(), 0.5f);
        if (c.disposeRequest) {
            request->Dispose();
            EXPECT_FALSE(handle);
            EXPECT_TRUE(request->Bytes().empty());
            EXPECT_EQ(system->RunningCount(), 0);
        } else {
            system.reset();
            EXPECT_TRUE(handle);
        }
        EXPECT_TRUE(request->IsDone());
        EXPECT_TRUE(request->IsNetworkError());
        EXPECT_EQ(request->Error(), c.error);
        EXPECT_EQ(request->FailureKind(), c.failure);
        EXPECT_FALSE(request->Send(system ? *system : RequestSystem::Shared()));
        request.reset();  // after the system in the second case
        if (system) system->Poll();
    }
}

// A body over its limit fails as soon as it is announced or sent, holding no more than the limit.
TEST(WebRequest, BodyLimit) {
    ServedFolder f;
    f.dir.Write("exact.bin", std::string(100, 'e'));
    f.server.SetFault("/huge.bin", HttpFault::Endless(std::uint64_t(64) << 30, 64 << 10, 0));
    f.server.SetFault("/flowing.bin", HttpFault::Endless(0, 64 << 10, 0));
    const struct {
        const char* name;
        std::string url;
        std::uint64_t limit;
        bool fails;
    } cases[] = {
        {"64 GiB announced, zeros streamed", f.server.Url("/huge.bin"), 100, true},
        {"no length, zeros keep flowing", f.server.Url("/flowing.bin"), 1 << 20, true},
        {"exactly the limit", f.server.Url("/exact.bin"), 100, false},
        {"one byte over the limit", f.server.Url("/exact.bin"), 99, true},
        {"no limit", f.server.Url("/exact.bin"), 0, false},
        {"local file over the limit", (f.dir.Path() / "exact.bin").string(), 10, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestSystem system;
        auto request = WebRequest::Get(c.url);
        request->SetMaxBodyBytes(c.limit);
        ASSERT_TRUE(request->Send(system));
        std::size_t most = 0;
        for (int i = 0; i < 3000 && !request->IsDone(); ++i) {
            system.Poll(20);
            most = std::max(most, request->Bytes().size());
        }
        ASSERT_TRUE(request->IsDone());
        if (c.limit > 0) {
            EXPECT_LE(most, c.limit);
        }
        if (c.fails) {
            EXPECT_TRUE(request->IsNetworkError());
            EXPECT_TRUE(request->Error().starts_with(kErrorTooLarge)) << request->Error();
            EXPECT_NE(request->Error().find(std::to_string(c.limit)), std::string_view::npos);
            EXPECT_TRUE(request->Bytes().empty());
        } else {
            EXPECT_EQ(request->Error(), "");
            EXPECT_EQ(request->Bytes().size(), 100u);
        }
    }
    // An error page over the limit still reads as its HTTP error, with its body cut at the limit.
    RequestSystem system;
    auto missing = WebRequest::Get(f.server.Url("/missing.bin"));
    missing->SetMaxBodyBytes(5);
    ASSERT_TRUE(missing->Send(system));
    PollUntilDone(system, {missing.get()});
    EXPECT_TRUE(missing->IsHttpError());
    EXPECT_EQ(missing->Error(), "HTTP/1.1 404 Not Found");
    EXPECT_EQ(ToString(missing->Bytes()), "no su");
}

std::string Md5Hex(std::string_view bytes) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += "0123456789abcdef"[digest[i] >> 4], hex += "0123456789abcdef"[digest[i] & 15];
    return hex;
}

// Writes a file and, for each coding given, its compressed copy beside it.
std::string WriteWithCopies(const TempDir& dir, const std::string& name, const std::string& bytes,
                            std::initializer_list<Corvix::coding::Coding> codings) {
    dir.Write(name, bytes);
    for (const auto coding : codings)
        dir.Write(name + std::string(Corvix::coding::CopySuffix(coding)),
                  *Corvix::coding::Compress(coding, bytes));
    return bytes;
}

// Bodies in a content coding arrive decoded, with the digest, the limit and the progress of the decoded
// body, and only the compressed bytes on the wire.
TEST(WebRequest, ContentCodings) {
    using Corvix::coding::Coding;
    ServedFolder f;
    f.server.ServeCompressedCopies(true);
    std::string text;
    for (int i = 0; text.size() < 200000; ++i)
        text += "scripts/logic_" + std::to_string(i) + ".lua|1024|false\n";
    WriteWithCopies(f.dir, "both.txt", text, {Coding::Gzip, Coding::Zstd});
    WriteWithCopies(f.dir, "gzip.txt", text, {Coding::Gzip});
    WriteWithCopies(f.dir, "plain.txt", text, {});
    // A copy larger than its file announces more than the file's size.
    const std::string tiny = WriteWithCopies(f.dir, "tiny.txt", "ab", {Coding::Gzip});
    ASSERT_GT(f.dir.Read("tiny.txt.gz").size(), tiny.size());
    const struct {
        const char* name;
        std::string path;
        std::string body;
        std::uint64_t limit;
        const char* encoding;  // what the server sent
        bool tooLarge;
    } cases[] = {
        {"zstd preferred", "/both.txt", text, 0, "zstd", false},
        {"gzip", "/gzip.txt", text, 0, "gzip", false},
        {"no copy", "/plain.txt", text, 0, "", false},
        {"limit of exactly the decoded size", "/both.txt", text, text.size(), "zstd", false},
        {"decoded body one byte over the limit", "/both.txt", text, text.size() - 1, "zstd", true},
        {"copy longer than the limit, body within", "/tiny.txt", tiny, tiny.size(), "gzip", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RequestSystem system;
        auto request = WebRequest::Get(f.server.Url(c.path));
        request->SetMaxBodyBytes(c.limit);
        request->DigestBody();
        ASSERT_TRUE(request->Send(system));
        PollUntilDone(system, {request.get()});
        const auto served = f.server.Requests().back();
        const std::string offered = served.Header("Accept-Encoding").value_or("");
        EXPECT_NE(offered.find("gzip"), std::string::npos) << offered;
        EXPECT_NE(offered.find("zstd"), std::string::npos) << offered;
        EXPECT_EQ(served.contentEncoding, c.encoding);
        if (c.tooLarge) {
            EXPECT_TRUE(request->Error().starts_with(kErrorTooLarge)) << request->Error();
            EXPECT_EQ(request->BodyMd5(), "");
            continue;
        }
        EXPECT_EQ(request->Error(), "");
        EXPECT_EQ(ToString(request->Bytes()), c.body);
        EXPECT_EQ(request->BodyMd5(), Md5Hex(c.body));
        EXPECT_FLOAT_EQ(request->Progress(), 1.f);
        if (*c.encoding) {
            EXPECT_EQ(
                served.bodyBytesSent,
                f.dir.Read(c.path.substr(1) + (c.encoding == std::string("zstd") ? ".zst" : ".gz")).size());
        }
    }
    EXPECT_LT(f.server.Requests().front().bodyBytesSent * 10, text.size()) << "the list shrinks many times";

    // Progress while an encoded body arrives follows the bytes on the wire, not the decoded bytes.
    f.server.SetFault("/both.txt", HttpFault::Slow(4, 200));
    RequestSystem system;
    auto slow = WebRequest::Get(f.server.Url("/both.txt"));
    ASSERT_TRUE(slow->Send(system));
    float midway = 0;
    for (int i = 0; i < 3000 && !slow->IsDone(); ++i) {
        system.Poll(20);
        if (!slow->IsDone() && slow->Progress() > 0) midway = slow->Progress();
    }
    EXPECT_EQ(slow->Error(), "");
    EXPECT_GT(midway, 0.f);
    EXPECT_LT(midway, 1.f);
    EXPECT_EQ(ToString(slow->Bytes()), text);
    EXPECT_EQ(slow->BodyMd5(), "") << "no digest asked for";
}

// The digest of a local file, and none for a failed request.
TEST(WebRequest, BodyDigest) {
    ServedFolder f;
    const std::string local = f.dir.Write("local.txt", "hello").string();
    RequestSystem system;
    auto file = WebRequest::Get("file://" + local);
    auto missing = WebRequest::Get(f.server.Url("/absent.txt"));
    for (auto* r : {file.get(), missing.get()}) {
        r->DigestBody();
        ASSERT_TRUE(r->Send(system));
    }
    PollUntilDone(system, {file.get(), missing.get()});
    EXPECT_EQ(file->BodyMd5(), "5d41402abc4b2a76b9719d911017c592");
    EXPECT_TRUE(missing->IsHttpError());
    EXPECT_EQ(missing->BodyMd5(), "");
}

class Host : public Component {};

Routine Fetch(std::string url, std::vector<std::string>* steps) {
    auto request = WebRequest::Get(std::move(url));
    request->Send();
    steps->push_back("sent");
    co_await *request;
    steps->push_back(std::string(request->Text()));
}

// In a running engine the first request hooks the shared system into the I/O phase, and a routine
// resumes in the frame whose poll finished its request; a new engine gets a new hook.
TEST(WebRequest, AwaitedInRoutine) {
    TempDir dir;
    const std::string path = dir.Write("data.txt", "payload").string();
    for (int engineRun = 0; engineRun < 2; ++engineRun) {
        SCOPED_TRACE(engineRun);
        Corvix::test::ScopedEngine engine;
        std::vector<std::string> steps;
        auto* host = SceneObject::Create("web")->AddComponent<Host>();
        RoutineHandle routine = host->StartRoutine(Fetch("file://" + path, &steps));
        EXPECT_EQ(steps, std::vector<std::string>{"sent"});
        engine.Frames(1);
        EXPECT_EQ(steps, (std::vector<std::string>{"sent", "payload"}));
        EXPECT_FALSE(routine.IsRunning());
    }
}

// A body streamed into a file: whole and digested on success, never left behind by a failure, and never
// held in memory (an error page still is).
TEST(WebRequest, BodyFile) {
    ServedFolder f;
    std::string content(300 * 1024, '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = char(i * 7 + i / 1000);
    f.dir.Write("big.bin", content);
    f.dir.Write("stall.bin", content);
    f.server.SetFault("/stall.bin", HttpFault::Stall());
    TempDir out;
    const struct {
        const char* name;
        std::string url;
        std::uint64_t limit;
        int timeout;
        Failure failure;
        const char* page;  // the error page kept in memory
    } cases[] = {
        {"network body", f.server.Url("/big.bin"), 0, 0, Failure::None, ""},
        {"local file", (f.dir.Path() / "big.bin").string(), 0, 0, Failure::None, ""},
        {"missing", f.server.Url("/missing.bin"), 0, 0, Failure::NotFound, "no such file"},
        {"over the limit", f.server.Url("/big.bin"), 1000, 0, Failure::TooLarge, ""},
        {"timed out mid-body", f.server.Url("/stall.bin"), 0, 1, Failure::TimedOut, ""},
    };
    RequestSystem system;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = (out.Path() / c.name / "body.part").string();
        auto request = WebRequest::Get(c.url);
        request->SetBodyFile(file);
        request->SetMaxBodyBytes(c.limit);
        request->SetTimeout(c.timeout);
        request->DigestBody();
        ASSERT_TRUE(request->Send(system));
        PollUntilDone(system, {request.get()});
        ASSERT_TRUE(request->IsDone());
        EXPECT_EQ(request->FailureKind(), c.failure) << request->Error();
        if (c.failure == Failure::None) {
            EXPECT_TRUE(request->Bytes().empty()) << "the body is in the file, not in memory";
            EXPECT_EQ(request->ReceivedBytes(), content.size());
            EXPECT_EQ(request->BodyMd5(), Md5Hex(content));
            EXPECT_EQ(out.Read(std::string(c.name) + "/body.part"), content);
        } else {
            EXPECT_FALSE(std::filesystem::exists(file)) << "a failed body leaves no file";
            EXPECT_NE(ToString(request->Bytes()).find(c.page), std::string::npos);
        }
    }
}

// A lane runs its requests in the order they were sent, no more at once than it allows; a request
// given up frees its place for the next.
TEST(WebRequest, LaneLimitsHowManyRunAtOnce) {
    ServedFolder f;
    for (int i = 0; i < 4; ++i) f.dir.Write("f" + std::to_string(i) + ".txt", "body " + std::to_string(i));
    f.server.SetFault("/f0.txt", HttpFault::Stall());
    RequestSystem system;
    RequestLane lane(1);
    std::vector<std::unique_ptr<WebRequest>> requests;
    for (int i = 0; i < 4; ++i) {
        requests.push_back(WebRequest::Get(f.server.Url("/f" + std::to_string(i) + ".txt")));
        ASSERT_TRUE(requests.back()->Send(lane, system));
    }
    // The first stalls mid-body: the others wait behind it, unseen by the server.
    for (int i = 0; i < 3000 && requests[0]->Progress() < 0.5f; ++i) system.Poll(20);
    ASSERT_FLOAT_EQ(requests[0]->Progress(), 0.5f);
    system.Poll(100);
    EXPECT_EQ(f.server.Requests().size(), 1u);
    EXPECT_FALSE(requests[1]->IsDone());

    requests[0]->Dispose();
    PollUntilDone(system, {requests[1].get(), requests[2].get(), requests[3].get()});
    const auto received = f.server.Requests();
    ASSERT_EQ(received.size(), 4u);
    for (int i = 1; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ToString(requests[std::size_t(i)]->Bytes()), "body " + std::to_string(i));
        EXPECT_EQ(received[std::size_t(i)].target, "/f" + std::to_string(i) + ".txt") << "in the order sent";
    }
}

}  // namespace
}  // namespace platform::web
