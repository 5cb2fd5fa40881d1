#pragma once
// The rolling log: every line of the engine's log stream and every information line of the host and the
// scripts goes into a ring of six UTF-8 files, "logfile0.txt" to "logfile5.txt", in the platform's
// persistent data folder. Each write (one line, or one batch in holding mode) counts; at the 8000th the
// ring moves to the next file, emptying it. The ring position survives restarts in the key-value store
// ("LogFileIndex", and "LogCount" saved every hundred writes, so it may lag). Main thread only.
//
// Line formats (UTC "yyyy/MM/dd HH:mm:ss.fff" stamps):
//   LuaPrint   stamp "\t: " text "\n"
//   OnLog      stamp "\t" type ": " text "\n", then the stack trace + "\n" for Error and Exception
//   PurePrint  text "\n"

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/log.h"

namespace Corvix {

// Scripts reach it as the global class LogWriter.
class LogWriter : public platform::Object {
public:
    LogWriter() = delete;
    static void Describe(platform::reflect::ClassBuilder<LogWriter>& c);

    static constexpr int MaxLogFile = 6;
    static constexpr int MaxLogCount = 8000;
    static constexpr std::string_view kIndexKey = "LogFileIndex";
    static constexpr std::string_view kCountKey = "LogCount";
    static constexpr std::string_view kUpdaterName = "LogUpdater";

    // When true, LuaPrint, OnLog and the flush write nothing (PurePrint still writes).
    static inline bool SkipWrite = false;

    // Once only: restores the ring position from the key-value store (an index outside the ring restarts
    // at 0), counts one write, and prints "log file init <count>".
    static void Init();
    // The information print of the host and the scripts; never fails outward.
    static void LuaPrint(std::string_view text);
    // The engine log stream's handler. False when the file could not be written.
    static bool OnLog(std::string_view condition, std::string_view stackTrace, platform::LogType type);
    // Writes the text as one line at once, also in holding mode and whatever SkipWrite says. False when
    // the file could not be written.
    static bool PurePrint(std::string_view text);
    // From now on LuaPrint and OnLog lines are held and written once per frame by a component on the
    // scene object "LogUpdater" (created, surviving scene loads, unless one is active already).
    static void StartHoldingMode();
    // The per-frame flush: writes every held line in one write (unless SkipWrite) and empties the hold,
    // also when writing failed.
    static void Update();
    // Packs the log files that exist, in ring order, into persistent data folder + "/log.zip" (replacing
    // an earlier one) as "/logfileN.txt" entries. The archive's path; empty (with an error line) when it
    // could not be written or there is no log file.
    static std::string CompressLog();
    // Flushes held lines so nothing is lost at shutdown.
    static void End();

    // Attaches OnLog to the engine's log stream (once; later calls do nothing). A failed write is reported
    // to the stream's other handlers as a warning.
    static void AttachToLogStream();
    static void DetachFromLogStream();

    static int CurrentFileIndex() { return currentFileIndex; }
    static int CurrentLogCount() { return currentLogCount; }
    static const std::string& CurrentLogPath() { return currentLogPath; }
    // Back to the state before Init, holding mode and SkipWrite off, held lines dropped, detached from the
    // log stream (tests).
    static void Reset();

private:
    // Counts one write, moving the ring when due; answers the file to write to.
    static const std::string& WriteStep();
    static bool Append(const std::string& path, std::string_view text);
    // Holds the line in holding mode, else writes it at once.
    static bool Write(std::string line);

    static inline bool s_inited = false;
    static inline bool s_holding = false;
    static inline std::vector<std::string> s_cachedLogs;
    static inline int currentFileIndex = 0;
    static inline int currentLogCount = 0;
    static inline std::string currentLogPath;
    static inline platform::LogHandlerId s_handler = 0;
};

// Flushes the log writer's held lines once per frame.
class LogUpdater : public platform::Component {
protected:
    void OnUpdate() override { LogWriter::Update(); }
};

}  // namespace Corvix
