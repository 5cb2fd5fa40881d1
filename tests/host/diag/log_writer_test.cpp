/*
 * Checks how LogWriter picks a file in its ring, formats lines, and batches or reports its writes.
 * LogWriter is used through static calls and keeps its ring position in the shared key-value
 * store, so state would leak between tests: the fixture gives each one its own folder and store
 * and resets the writer at both ends. Most tests seed the store or the files, log a few lines, and
 * then compare the file text with the counters and the stored keys.
 */
#include "host/diag/log_writer.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/core/application.h"
#include "platform/core/key_value_store.h"
#include "platform/core/scene_object.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/temp_dir.h"

namespace Corvix {
namespace {

namespace fs = std::filesystem;
using platform::LogType;

// The UTF-8 byte order mark, three bytes long.
constexpr std::string_view kBom = "\xEF\xBB\xBF";
// A regular expression source, not a stamp: it checks the shape of the digits and separators, not
// their values.
const std::string kStamp = R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{3})";

class LogWriterTest : public ::testing::Test {
protected:
    // Reset comes last, so the first write of the test starts from this folder and this store.
    void SetUp() override {
        UsePersistentFolder(temp.Path());
        ASSERT_TRUE(Store().Open(temp.Path() / "store.db"));
        LogWriter::Reset();
    }
    // The writer is reset while its store is still open. Application::Reset then drops the
    // profile, which is set for the whole process.
    void TearDown() override {
        LogWriter::Reset();
        Store().Close();
        platform::Application::Reset();
    }
    static void UsePersistentFolder(const fs::path& folder) {
        platform::DeviceProfile profile;
        profile.persistentDataPath = folder;
        platform::Application::ApplyProfile(profile);
    }
    static platform::KeyValueStore& Store() { return platform::KeyValueStore::Shared(); }
    std::string LogFile(int index) const { return temp.Read("logfile" + std::to_string(index) + ".txt"); }

    Corvix::test::TempDir temp;
};

TEST_F(LogWriterTest, RingPositionIsRestoredAndAdvances) {
    // From the stored count to the expected one are three writes: Init's own, the init line and
    // "hello", so 10 becomes 13. Counting starts again at 1 for the write that reaches 8000: with
    // 7999 stored, Init's write wraps the ring and the two lines make 3. The store lags behind on
    // purpose of these rows: a wrap saves the new index but leaves the old count, and 99 is saved
    // as 101 while the writer already stands at 102.
    const struct {
        const char* name;
        int storedIndex;  // -1: nothing stored
        int storedCount;
        int expectedIndex;
        int expectedCount;  // after the init line and one more line
        int expectedStoredIndex;
        int expectedStoredCount;
    } cases[] = {
        {"fresh start", -1, 0, 0, 3, -1, 1},
        {"last file full wraps to the first", 5, 7999, 0, 3, 0, 7999},
        // Init's own write makes 7999; the init line is the 8000th and lands in the next file.
        {"init line moves the ring", 2, 7998, 3, 2, 3, 7998},
        {"damaged index restarts the ring", 9, 10, 0, 13, 9, 10},
        {"count saved on the hundred-and-first write", 1, 99, 1, 102, 1, 101},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Forgets the position of the previous row, so that LuaPrint below initializes from the
        // store again.
        LogWriter::Reset();
        Store().DeleteAll();
        for (int i = 0; i < LogWriter::MaxLogFile; ++i)
            fs::remove(temp.Path() / ("logfile" + std::to_string(i) + ".txt"));
        // For -1 both keys stay absent, which is not the same as a stored 0: the first row expects
        // the index key to be still missing afterwards.
        if (c.storedIndex >= 0) {
            Store().SetInt(LogWriter::kIndexKey, c.storedIndex);
            Store().SetInt(LogWriter::kCountKey, c.storedCount);
        }
        // Put into the file the ring should end on, this line shows whether that file was appended
        // to or emptied first.
        temp.Write("logfile" + std::to_string(c.expectedIndex) + ".txt", "stale line\n");

        LogWriter::LuaPrint("hello");

        EXPECT_EQ(LogWriter::CurrentFileIndex(), c.expectedIndex);
        EXPECT_EQ(LogWriter::CurrentLogCount(), c.expectedCount);
        EXPECT_EQ(LogWriter::CurrentLogPath(),
                  (temp.Path() / ("logfile" + std::to_string(c.expectedIndex) + ".txt")).string());
        EXPECT_EQ(Store().GetInt(LogWriter::kIndexKey, -1), c.expectedStoredIndex);
        EXPECT_EQ(Store().GetInt(LogWriter::kCountKey, -1), c.expectedStoredCount);
        const std::string text = LogFile(c.expectedIndex);
        EXPECT_TRUE(text.ends_with("\t: hello\n")) << text;
        // std::max turns the -1 of a fresh start into file 0. Rows whose ring moved, such as 5 to
        // 0, stop here because their file was emptied.
        if (c.expectedIndex != std::max(c.storedIndex, 0) || c.storedIndex >= LogWriter::MaxLogFile) continue;
        // Staying on the stored file appends to what it holds.
        EXPECT_TRUE(text.starts_with("stale line\n")) << text;
    }
}

TEST_F(LogWriterTest, ReusedFileIsEmptiedAndStartsWithTheMark) {
    // Init's own write is number 8000 for file 5, so the ring moves on to file 0 before any line
    // is written.
    Store().SetInt(LogWriter::kIndexKey, 5);
    Store().SetInt(LogWriter::kCountKey, 7999);
    temp.Write("logfile0.txt", "from the previous round\n");
    temp.Write("logfile5.txt", "kept\n");

    LogWriter::LuaPrint("first");

    const std::string text = LogFile(0);
    // regex_match has to cover the whole text, so one leftover byte of the previous round would
    // fail it.
    EXPECT_TRUE(std::regex_match(
        text, std::regex(std::string(kBom) + kStamp + "\t: log file init 1\n" + kStamp + "\t: first\n")))
        << text;
    EXPECT_EQ(LogFile(5), "kept\n");
    EXPECT_EQ(Store().GetInt(LogWriter::kIndexKey, -1), 0);
}

// The mark goes at the start of a file that exists but is empty, and never again into one with text.
TEST_F(LogWriterTest, AnEmptyFileGetsTheMarkOnce) {
    temp.Write("logfile0.txt", "");
    LogWriter::PurePrint("one");
    LogWriter::PurePrint("two");
    const std::string text = LogFile(0);
    EXPECT_TRUE(text.starts_with(kBom)) << text;
    EXPECT_TRUE(text.ends_with("\t: log file init 1\none\ntwo\n")) << text;
    // The search starts behind the first mark, so a hit would be a second one.
    EXPECT_EQ(text.find(kBom, kBom.size()), std::string::npos) << text;
}

TEST_F(LogWriterTest, LineFormats) {
    const struct {
        LogType type;
        bool withTrace;
    } cases[] = {
        {LogType::Error, true}, {LogType::Exception, true}, {LogType::Warning, false},
        {LogType::Log, false},  {LogType::Assert, false},
    };
    for (const auto& c : cases) {
        const std::string type(platform::ToString(c.type));
        SCOPED_TRACE(type);
        // The writer, the file and the store are cleared together; with any of them kept, a row
        // would carry on from the previous one.
        LogWriter::Reset();
        fs::remove(temp.Path() / "logfile0.txt");
        Store().DeleteAll();
        LogWriter::Init();

        EXPECT_TRUE(LogWriter::OnLog("boom", "at frame one\nat frame two", c.type));

        // This text goes into the regular expression unescaped, which works because none of its
        // characters has a special meaning there.
        const std::string tail =
            "\t" + type + ": boom\n" + (c.withTrace ? "at frame one\nat frame two\n" : "");
        const std::string text = LogFile(0);
        EXPECT_TRUE(std::regex_search(text, std::regex(kStamp + tail + "$"))) << text;
    }
    EXPECT_TRUE(LogWriter::PurePrint("raw text"));
    // Relies on Assert being the last row and having no trace. PurePrint adds its text without a
    // stamp or type.
    EXPECT_TRUE(LogFile(0).ends_with("\tAssert: boom\nraw text\n"));
}

TEST_F(LogWriterTest, EngineStreamLinesCarryTracesOnlyForErrors) {
    LogWriter::AttachToLogStream();
    LogWriter::AttachToLogStream();  // a second attach must not double every line
    platform::LogError("bad thing");
    platform::LogWarning("odd thing");

    const std::string text = LogFile(0);
    const std::size_t error = text.find("\tError: bad thing\n");
    const std::size_t warning = text.find("\tWarning: odd thing\n");
    ASSERT_NE(error, std::string::npos) << text;
    ASSERT_NE(warning, std::string::npos) << text;
    const std::size_t afterError = error + std::string("\tError: bad thing\n").size();
    EXPECT_EQ(text.find("bad thing", afterError), std::string::npos) << "logged twice:\n" << text;
    // The error's trace fills the lines up to the warning's stamp; nothing follows the warning.
    const std::size_t warningLine = text.rfind('\n', warning) + 1;
    // `warningLine` is where the line of the warning begins. If it lay directly at `afterError`,
    // the error would have been written without a trace.
    EXPECT_GT(warningLine, afterError) << text;
    EXPECT_TRUE(text.ends_with("\tWarning: odd thing\n")) << text;
}

// A folder that does not exist, and no data folder at all (which once wrote "/logfile0.txt" into the root).
TEST_F(LogWriterTest, FailedWritesAreReportedNotThrown) {
    for (const fs::path& folder : {temp.Path() / "missing" / "folder", fs::path()}) {
        SCOPED_TRACE(folder.string());
        // Also makes the writer report a failure anew, so the second folder gets its own warning.
        LogWriter::Reset();
        UsePersistentFolder(folder);
        Corvix::test::LogCapture log;
        LogWriter::AttachToLogStream();

        EXPECT_NO_THROW(LogWriter::LuaPrint("lost"));
        EXPECT_FALSE(LogWriter::OnLog("lost", "", LogType::Log));
        EXPECT_FALSE(LogWriter::PurePrint("lost"));
        platform::Log("through the stream");
        // Four lines fail but one warning is logged. That warning passes through the stream the
        // writer is attached to, and it must not cause another.
        EXPECT_EQ(log.Count(LogType::Warning, "could not be written"), 1);
        LogWriter::Reset();
    }
}

TEST_F(LogWriterTest, HoldingModeWritesOneBatchPerFrame) {
    Corvix::test::ScopedEngine engine;
    LogWriter::Init();
    LogWriter::StartHoldingMode();
    LogWriter::StartHoldingMode();
    ASSERT_NE(platform::SceneObject::Find(LogWriter::kUpdaterName), nullptr);
    // Taken after Init, so the init writes are already counted and only the held lines can change
    // it.
    const int count = LogWriter::CurrentLogCount();

    LogWriter::LuaPrint("one");
    LogWriter::OnLog("two", "trace", LogType::Error);
    LogWriter::LuaPrint("three");
    EXPECT_EQ(LogFile(0).find("one"), std::string::npos);
    // Held lines are not counted until they are written.
    EXPECT_EQ(LogWriter::CurrentLogCount(), count);

    engine.Frames(1);

    const std::string text = LogFile(0);
    // The batch keeps the order of the calls, each line with its own stamp, and the trace of the
    // error stays directly below it.
    EXPECT_TRUE(std::regex_search(
        text, std::regex(kStamp + "\t: one\n" + kStamp + "\tError: two\ntrace\n" + kStamp + "\t: three\n$")))
        << text;
    // Three held lines leave in a single write, so the count rises by one.
    EXPECT_EQ(LogWriter::CurrentLogCount(), count + 1);
    engine.Frames(1);  // nothing held: no write counted
    EXPECT_EQ(LogWriter::CurrentLogCount(), count + 1);

    // StartHoldingMode was called twice above; a second updater component would show here.
    EXPECT_EQ(platform::SceneObject::Find(LogWriter::kUpdaterName)->GetComponents<LogUpdater>().size(), 1u);

    LogWriter::PurePrint("direct");  // bypasses the hold
    EXPECT_TRUE(LogFile(0).ends_with("direct\n"));

    // The flag is static and has to be cleared again, or later lines would be lost too. The frame
    // in between gives a wrongly held line the chance to reach the file.
    LogWriter::SkipWrite = true;
    LogWriter::LuaPrint("skipped");
    engine.Frames(1);
    LogWriter::SkipWrite = false;
    LogWriter::LuaPrint("kept to the end");
    // End writes what is still held, without waiting for another frame.
    LogWriter::End();
    EXPECT_EQ(LogFile(0).find("skipped"), std::string::npos);
    EXPECT_TRUE(LogFile(0).ends_with("\t: kept to the end\n"));
}

// Gives name and content in archive order, or an empty list when the archive cannot be opened,
// which then fails the caller's comparison.
std::vector<std::pair<std::string, std::string>> ReadArchive(const std::string& path) {
    std::vector<std::pair<std::string, std::string>> entries;
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &error);
    if (!archive) return entries;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        std::string content(stat.size, '\0');
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, content.data(), stat.size);
        zip_fclose(file);
        entries.emplace_back(stat.name, content);
    }
    // Closes the archive without writing anything back.
    zip_discard(archive);
    return entries;
}

TEST_F(LogWriterTest, CompressLogPacksExactlyTheFilesThatExist) {
    Corvix::test::LogCapture log;
    // With no log file present the result is an empty path and one logged error.
    EXPECT_EQ(LogWriter::CompressLog(), "");
    EXPECT_EQ(log.Count(LogType::Error), 1);

    // This is not a valid archive, so the result is only readable if the old file is replaced
    // rather than extended.
    temp.Write("log.zip", "an earlier archive");
    // File 4 is written before file 2, yet the entries are expected in index order. File 7 lies
    // beyond the last ring index, 5, and must be left out.
    temp.Write("logfile4.txt", "four");
    temp.Write("logfile2.txt", "two");
    temp.Write("logfile7.txt", "not in the ring");

    const std::string archive = LogWriter::CompressLog();

    EXPECT_EQ(archive, (temp.Path() / "log.zip").string());
    const std::vector<std::pair<std::string, std::string>> expected = {{"/logfile2.txt", "two"},
                                                                       {"/logfile4.txt", "four"}};
    EXPECT_EQ(ReadArchive(archive), expected);
}

}  // namespace
}  // namespace Corvix
