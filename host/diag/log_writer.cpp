/*
 * Turns log lines into appends to a small ring of files. LuaPrint and OnLog stamp a line and pass
 * it to Write, which either holds it for the next Update or appends it at once; PurePrint goes
 * straight to the file. Before each append WriteStep counts the write and picks the file, so the
 * count, the index and the path change together there. All state is static, and Init has to
 * restore it from the key-value store before the first line is counted.
 */
#include "host/diag/log_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "host/diag/zip_utility.h"
#include "platform/core/application.h"
#include "platform/core/key_value_store.h"
#include "platform/core/scene_object.h"
#include "platform/reflect/registry.h"

namespace Corvix {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr int kCountSaveEvery = 100;

// Empty while there is no data folder: the log is then not written at all, rather than into the root folder.
std::string LogFilePath(int index) {
    const auto folder = platform::Application::PersistentDataPath();
    if (folder.empty()) return {};
    return folder.string() + "/logfile" + std::to_string(index) + ".txt";
}

// "yyyy/MM/dd HH:mm:ss.fff" in UTC.
std::string Stamp() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The stamp has whole seconds from gmtime_r, so only the remainder below 1000 is kept for the
    // fraction.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[64];  // room for any int the compiler thinks the fields could hold
    std::snprintf(text, sizeof text, "%04d/%02d/%02d %02d:%02d:%02d.%03d", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(ms));
    return text;
}

}  // namespace

void LogWriter::Init() {
    if (s_inited) return;
    auto& store = platform::KeyValueStore::Shared();
    currentFileIndex = store.GetInt(kIndexKey, 0);
    // A damaged value must not name a file outside the ring.
    if (currentFileIndex < 0 || currentFileIndex >= MaxLogFile) currentFileIndex = 0;
    currentLogCount = store.GetInt(kCountKey, 0);
    currentLogPath = LogFilePath(currentFileIndex);
    // This step counts the start itself, so a fresh store gives "log file init 1", and printing
    // that line counts as write 2 unless it is held or skipped.
    WriteStep();
    // Must be set before LuaPrint, which calls Init again and would otherwise recurse without end.
    s_inited = true;
    LuaPrint("log file init " + std::to_string(currentLogCount));
}

const std::string& LogWriter::WriteStep() {
    ++currentLogCount;
    // At the 8000th count in file 5 this gives (5 + 1) % 6 = 0, so the ring wraps to file 0.
    const int next = currentLogCount >= MaxLogCount ? (currentFileIndex + 1) % MaxLogFile : currentFileIndex;
    auto& store = platform::KeyValueStore::Shared();
    // Saves at counts 1, 101, 201 and so on, which spares the store a write for each line.
    if (currentLogCount % kCountSaveEvery == 1) store.SetInt(kCountKey, currentLogCount);
    if (next != currentFileIndex) {
        currentFileIndex = next;
        // The write being counted goes into the new file, so it is already number 1 there.
        currentLogCount = 1;
        store.SetInt(kIndexKey, currentFileIndex);
        currentLogPath = LogFilePath(currentFileIndex);
        // The old content of the file must go before the first append, as Append only adds at the
        // end. A file that does not exist yet is no error.
        std::error_code ec;
        fs::remove(currentLogPath, ec);
    }
    return currentLogPath;
}

bool LogWriter::Append(const std::string& path, std::string_view text) {
    if (path.empty()) return false;
    // A plain append descriptor per write: no stdio buffer to fill and no seek, and each write lands at
    // the end even if something else appends to the file too.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat info {};
    bool ok = ::fstat(fd, &info) == 0;
    // An empty or new file starts with the byte-order mark, so readers know it is UTF-8.
    const bool bom = ok && info.st_size == 0;
    // Without a mark the first part has length 0, so one call covers both cases. The casts are
    // needed because iovec has no const form; writev only reads the data.
    iovec parts[2] = {{const_cast<char*>(kBom.data()), bom ? kBom.size() : 0},
                      {const_cast<char*>(text.data()), text.size()}};
    iovec* next = parts;
    int left = 2;
    while (ok && left > 0) {
        const ssize_t wrote = ::writev(fd, next, left);
        if (wrote < 0) {
            // An interrupted call wrote nothing and is tried again with the same parts; any other
            // error ends the loop.
            ok = errno == EINTR;
            continue;
        }
        // A short write resumes where it stopped.
        auto rest = std::size_t(wrote);
        // With a 3-byte mark, 10 bytes of text and 5 written, the mark is passed, rest becomes 2
        // and 8 bytes of text remain.
        for (; left > 0 && rest >= next->iov_len; --left, ++next) rest -= next->iov_len;
        // Leaves before the progress test below, so an empty text without a mark, which writes 0
        // bytes, still succeeds.
        if (left == 0) break;
        next->iov_base = static_cast<char*>(next->iov_base) + rest;
        next->iov_len -= rest;
        ok = wrote > 0;
    }
    // close comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && ok;
}

// True in holding mode means only that the line was queued; a later failure of the flush is not
// reported to the caller.
bool LogWriter::Write(std::string line) {
    if (s_holding) {
        s_cachedLogs.push_back(std::move(line));
        return true;
    }
    return Append(WriteStep(), line);
}

void LogWriter::LuaPrint(std::string_view text) {
    if (SkipWrite) return;
    Init();
    std::string line = Stamp();
    line.append("\t: ").append(text).push_back('\n');
    Write(std::move(line));  // the information print never fails outward
}

bool LogWriter::OnLog(std::string_view condition, std::string_view stackTrace, platform::LogType type) {
    if (SkipWrite) return true;
    Init();
    std::string line = Stamp();
    line.append("\t").append(platform::ToString(type)).append(": ").append(condition).push_back('\n');
    // Only these two types carry the stack trace into the file.
    if (type == platform::LogType::Error || type == platform::LogType::Exception)
        line.append(stackTrace).push_back('\n');
    return Write(std::move(line));
}

bool LogWriter::PurePrint(std::string_view text) {
    Init();
    std::string line(text);
    line.push_back('\n');
    // Passes by Write, so in holding mode this line can land in the file ahead of older lines that
    // are still held.
    return Append(WriteStep(), line);
}

void LogWriter::StartHoldingMode() {
    s_holding = true;
    // Holding mode can be started repeatedly: an updater that is found is reused, so the lines are
    // not flushed by two components.
    if (platform::SceneObject::Find(kUpdaterName)) return;
    if (auto* updater = platform::SceneObject::Create(std::string(kUpdaterName))) {
        updater->MarkSurviveSceneLoad();
        updater->AddComponent<LogUpdater>();
    }
}

void LogWriter::Update() {
    // While SkipWrite is on, lines held earlier stay queued and go out with the first flush after
    // it is turned off.
    if (SkipWrite || s_cachedLogs.empty()) return;
    std::string batch;
    for (const std::string& line : s_cachedLogs) batch += line;
    s_cachedLogs.clear();
    // The whole batch counts as one write, so a file can hold far more than MaxLogCount lines in
    // holding mode.
    Append(WriteStep(), batch);  // a failed flush drops the batch; it must not stop the frame
}

std::string LogWriter::CompressLog() {
    std::vector<std::string> files;
    for (int i = 0; i < MaxLogFile; ++i) {
        std::string path = LogFilePath(i);
        std::error_code ec;
        // The error-code form treats a path that is missing or empty as no file instead of
        // throwing.
        if (fs::is_regular_file(path, ec)) files.push_back(std::move(path));
    }
    if (files.empty()) {
        platform::LogError("CompressLog: there is no log file to pack");
        return {};
    }
    std::string archive = platform::Application::PersistentDataPath().string() + "/log.zip";
    return ZipUtility::Zip(files, archive) ? archive : std::string();
}

// Holding mode stays on, so a line logged after this waits for another Update.
void LogWriter::End() {
    Update();
}

void LogWriter::AttachToLogStream() {
    // An id of 0 stands for "not attached", which keeps a second call from registering the handler
    // twice.
    if (s_handler != 0) return;
    s_handler = platform::LogStream::Attach(
        [](std::string_view text, std::string_view stackTrace, platform::LogType type) {
            // The stream does not hand this warning back to us, so it cannot loop.
            if (!OnLog(text, stackTrace, type))
                platform::LogWarning("log file " + currentLogPath + " could not be written");
        });
}

void LogWriter::DetachFromLogStream() {
    if (s_handler == 0) return;
    platform::LogStream::Detach(s_handler);
    s_handler = 0;
}

// The saved keys in the store are left alone, so the next Init picks up the stored ring position
// again.
void LogWriter::Reset() {
    DetachFromLogStream();
    SkipWrite = false;
    s_inited = false;
    s_holding = false;
    s_cachedLogs.clear();
    currentFileIndex = 0;
    currentLogCount = 0;
    currentLogPath.clear();
}

void LogWriter::Describe(platform::reflect::ClassBuilder<LogWriter>& c) {
    c.Name("LogWriter")
        .StaticField("SkipWrite", &LogWriter::SkipWrite)
        .StaticProperty("MaxLogFile", [] { return MaxLogFile; })
        .StaticProperty("MaxLogCount", [] { return MaxLogCount; })
        .StaticMethod("Init", &LogWriter::Init)
        .StaticMethod("LuaPrint", &LogWriter::LuaPrint)
        .StaticMethod("OnLog", &LogWriter::OnLog)
        .StaticMethod("PurePrint", &LogWriter::PurePrint)
        .StaticMethod("StartHoldingMode", &LogWriter::StartHoldingMode)
        .StaticMethod("Update", &LogWriter::Update)
        .StaticMethod("CompressLog", &LogWriter::CompressLog)
        .StaticMethod("End", &LogWriter::End);
}

}  // namespace Corvix
