#pragma once
// Persistent key-value storage: int, float and string values in one SQLite file (with its write-ahead
// log beside it). Every write is committed before the call returns, so a value survives a kill of the
// process right after it; a power loss may undo the most recent writes, never damage the file.
//
// Values keep the kind they were written with. Reading across kinds: an int read of a float value
// converts (toward zero, clamped to the int range), a float read of an int value converts, and any
// read between a string and a number gives the caller's default.
//
// A store is open or closed. A closed store (before Open, after Close or a failed Open) reads the
// defaults and drops writes with a warning. Main thread only.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/object.h"

namespace platform {

// Scripts reach the shared store through the static members of "Engine.KeyValueStore".
class KeyValueStore : public Object {
public:
    static void Describe(reflect::ClassBuilder<KeyValueStore>& c);

    KeyValueStore();
    ~KeyValueStore();
    KeyValueStore(const KeyValueStore&) = delete;
    KeyValueStore& operator=(const KeyValueStore&) = delete;

    // The process-wide store the engine opens at start-up under the persistent data folder.
    static KeyValueStore& Shared();

    // Opens (creating it and its folders when missing) the store file, closing any file opened before.
    // A file that cannot be opened, is not a store or is damaged leaves the store closed, logs an error
    // naming the file and the problem, and returns false.
    bool Open(const std::filesystem::path& file);
    // Closes the file, folding the write-ahead log into it.
    void Close();
    bool IsOpen() const;
    // The open file; empty when closed.
    const std::filesystem::path& File() const;

    // The stored value, converted as described above; `defaultValue` when the key is missing, of an
    // unconvertible kind, or the store is closed or fails to read (logged).
    int GetInt(std::string_view key, int defaultValue = 0) const;
    float GetFloat(std::string_view key, float defaultValue = 0.f) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = {}) const;

    // Stores the value under the key, replacing a value of any kind. True once it is committed; false (and
    // a log line) when the store is closed or the write fails.
    bool SetInt(std::string_view key, int value);
    bool SetFloat(std::string_view key, float value);
    bool SetString(std::string_view key, std::string_view value);

    // Whether a value of any kind is stored under the key; false when closed.
    bool HasKey(std::string_view key) const;
    // Removes the key (nothing when missing) or every key. False when closed or on a failed write.
    bool DeleteKey(std::string_view key);
    bool DeleteAll();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
};

}  // namespace platform
