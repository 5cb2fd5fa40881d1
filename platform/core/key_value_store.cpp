/*
 * Keeps one SQLite connection with four statements that are prepared once and reused by the calls
 * that follow. Open builds the connection in a local and moves it into connection_ only after each
 * step has succeeded, so a non-null connection_ means the file was checked and the statements are
 * ready. Getters go through Connection::Read and setters through Connection::Store, each passing a
 * lambda for the part that depends on the value's type. The deletes bind and run their own
 * statements.
 */
#include "platform/core/key_value_store.h"

#include <sqlite3.h>

#include <limits>
#include <optional>
#include <system_error>

#include "platform/core/log.h"

namespace platform {

namespace {

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StatementFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Db = std::unique_ptr<sqlite3, DbClose>;
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalize>;

// The value column has no declared type, so SQLite converts nothing on the way in: 2.0 written by
// SetFloat stays a float and is not turned into an integer. WITHOUT ROWID keeps the rows in the
// primary key's own tree, so a lookup searches one tree.
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS entries(key TEXT PRIMARY KEY NOT NULL, value NOT NULL) WITHOUT ROWID";
constexpr const char* kSelect = "SELECT value FROM entries WHERE key = ?1";
constexpr const char* kUpsert = "INSERT OR REPLACE INTO entries(key, value) VALUES(?1, ?2)";
constexpr const char* kDelete = "DELETE FROM entries WHERE key = ?1";
constexpr const char* kDeleteAll = "DELETE FROM entries";

// Leaves a reused statement ready for its next use, whatever path the caller takes out.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* s) : s_(s) {}
    ~StatementUse() {
        // A SELECT left standing on its row would keep a read transaction open, so the reset must
        // not wait for the next use. The bindings go too because text is bound by pointer, and the
        // caller's text may be gone after the call.
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;
    sqlite3_stmt* get() const { return s_; }

private:
    sqlite3_stmt* s_;
};

// SQLITE_STATIC makes SQLite keep the pointer without copying, so the text must stay valid until
// the statement has run and its bindings are cleared.
void BindText(sqlite3_stmt* s, int index, std::string_view text) {
    // A null pointer would bind SQL NULL instead of an empty text.
    sqlite3_bind_text64(s, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
}

// The bounds are tested before the cast because converting an out-of-range double to int is
// undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives the largest int.
int ClampToInt(double value) {
    if (value >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int ClampToInt(sqlite3_int64 value) {
    if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string Quoted(std::string_view key) {
    return "\"" + std::string(key) + "\"";
}

// `what` is the quoted key or "every key".
bool DropWrite(std::string_view what) {
    LogWarning("key-value store is not open; dropped the change of " + std::string(what));
    return false;
}

}  // namespace

struct KeyValueStore::Connection {
    std::filesystem::path file;
    // Members are destroyed in reverse order, so the statements below are finalized before the
    // database closes. Keep db declared above them.
    Db db;
    Statement select, upsert, remove, removeAll;

    // `action` and `what` name the failed operation, e.g. "writing" and the quoted key.
    void LogFailure(std::string_view action, std::string_view what) const {
        // sqlite3_errmsg describes the latest call on the connection, so this must run before any
        // other SQLite call, including the reset in StatementUse.
        LogError("key-value store " + file.string() + ": " + std::string(action) + " " + std::string(what) +
                 ": " + sqlite3_errmsg(db.get()));
    }

    // Runs a write statement already bound; true when it is committed.
    bool Write(sqlite3_stmt* s, std::string_view action, std::string_view what) const {
        // The write statements return no rows, so SQLITE_DONE is the one success code. No
        // transaction is opened around them, so each commits by itself as part of this step.
        if (sqlite3_step(s) == SQLITE_DONE) return true;
        LogFailure(action, what);
        return false;
    }

    // Looks the key up and hands the value to `convert` (statement, column type) -> optional<T>.
    template <class T, class Convert>
    T Read(std::string_view key, T defaultValue, Convert convert) const {
        StatementUse use(select.get());
        BindText(use.get(), 1, key);
        const int rc = sqlite3_step(use.get());
        if (rc == SQLITE_ROW) {
            // The key is unique, so one step finds the row if there is one. The converter must
            // copy text out, as SQLite's pointer is invalid once `use` resets the statement. An
            // empty optional means the stored kind does not convert, which gives the default
            // without a log line.
            std::optional<T> value = convert(use.get(), sqlite3_column_type(use.get(), 0));
            return value ? std::move(*value) : defaultValue;
        }
        // SQLITE_DONE here means no such key, an ordinary outcome that is not logged.
        if (rc != SQLITE_DONE) LogFailure("reading", Quoted(key));
        return defaultValue;
    }

    // Writes the key with the value that `bind` puts in parameter 2.
    template <class Bind>
    bool Store(std::string_view key, Bind bind) const {
        StatementUse use(upsert.get());
        BindText(use.get(), 1, key);
        bind(use.get());
        return Write(use.get(), "writing", Quoted(key));
    }
};

// Constructor and destructor are defined here because the unique_ptr needs the complete Connection
// type to delete it.
KeyValueStore::KeyValueStore() = default;
KeyValueStore::~KeyValueStore() = default;

KeyValueStore& KeyValueStore::Shared() {
    static KeyValueStore store;
    return store;
}

bool KeyValueStore::Open(const std::filesystem::path& file) {
    Close();
    const std::string name = file.string();
    auto fail = [&](std::string_view problem) {
        LogError("key-value store " + name + ": " + std::string(problem));
        return false;
    };

    std::error_code ec;
    // A bare file name has no parent path; nothing is created then and ec stays clear.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return fail("cannot create its folder: " + ec.message());

    auto connection = std::make_unique<Connection>();
    connection->file = file;
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    connection->db.reset(raw);  // owned even when opening failed
    sqlite3* db = connection->db.get();
    // SQLite gives no handle when it cannot allocate one, so the message then comes from the
    // result code alone.
    if (rc != SQLITE_OK) return fail(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    // Another process holding the file briefly should delay a write, not fail it.
    sqlite3_busy_timeout(db, 1000);

    // A foreign or damaged file shows itself on the first read of its pages.
    {
        sqlite3_stmt* check = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &check, nullptr) != SQLITE_OK) {
            return fail(sqlite3_errmsg(db));
        }
        // Finalized at the end of this block, so the check's read is over before the journal mode
        // changes below.
        Statement owned(check);
        int step = sqlite3_step(check);
        // A sound file yields the single row "ok"; otherwise each row describes a problem, and the
        // first one ends the opening.
        for (; step == SQLITE_ROW; step = sqlite3_step(check)) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
            const std::string_view line = text ? text : "";
            if (line != "ok") return fail("damaged file: " + std::string(line));
        }
        if (step != SQLITE_DONE) return fail(sqlite3_errmsg(db));
    }

    // Write-ahead log without a sync per commit: a commit is in the log file (so in the system's cache)
    // before the write call returns and survives a kill of the process; the log is synced at each
    // checkpoint, so a power loss may undo the latest commits but never damages the file.
    if (sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK ||
        sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
        return fail(sqlite3_errmsg(db));
    }
    const struct {
        Statement* target;
        const char* sql;
    } statements[] = {{&connection->select, kSelect},
                      {&connection->upsert, kUpsert},
                      {&connection->remove, kDelete},
                      {&connection->removeAll, kDeleteAll}};
    // Preparing resolves the table and column names, so it has to follow the creation of the
    // table.
    for (const auto& s : statements) {
        sqlite3_stmt* prepared = nullptr;
        // A table of the same name but another shape fails here.
        if (sqlite3_prepare_v3(db, s.sql, -1, SQLITE_PREPARE_PERSISTENT, &prepared, nullptr) != SQLITE_OK) {
            return fail("not a key-value store: " + std::string(sqlite3_errmsg(db)));
        }
        s.target->reset(prepared);
    }
    connection_ = std::move(connection);
    return true;
}

// Destroying the Connection finalizes the statements and then closes the database. On a closed
// store this does nothing.
void KeyValueStore::Close() {
    connection_.reset();
}

bool KeyValueStore::IsOpen() const {
    return connection_ != nullptr;
}

// The reference points into the connection while the store is open, so copy the path if it is
// needed after Close or another Open.
const std::filesystem::path& KeyValueStore::File() const {
    static const std::filesystem::path kNone;
    return connection_ ? connection_->file : kNone;
}

// A stored 2.7 reads as 2. Text is not parsed, so a stored "5" gives the default.
int KeyValueStore::GetInt(std::string_view key, int defaultValue) const {
    if (!connection_) return defaultValue;
    return connection_->Read(key, defaultValue, [](sqlite3_stmt* s, int type) -> std::optional<int> {
        if (type == SQLITE_INTEGER) return ClampToInt(sqlite3_column_int64(s, 0));
        if (type == SQLITE_FLOAT) return ClampToInt(sqlite3_column_double(s, 0));
        return std::nullopt;
    });
}

float KeyValueStore::GetFloat(std::string_view key, float defaultValue) const {
    if (!connection_) return defaultValue;
    return connection_->Read(key, defaultValue, [](sqlite3_stmt* s, int type) -> std::optional<float> {
        // Large integers are rounded to the nearest float: 16777217 reads as 16777216.
        if (type == SQLITE_INTEGER || type == SQLITE_FLOAT)
            return static_cast<float>(sqlite3_column_double(s, 0));
        return std::nullopt;
    });
}

std::string KeyValueStore::GetString(std::string_view key, std::string_view defaultValue) const {
    if (!connection_) return std::string(defaultValue);
    return connection_->Read(
        key, std::string(defaultValue), [](sqlite3_stmt* s, int type) -> std::optional<std::string> {
            // The type is tested first because sqlite3_column_text would turn a number into text
            // instead of refusing it.
            if (type != SQLITE_TEXT) return std::nullopt;
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            // The byte count is asked after the text, so it is the length of the UTF-8 form, and
            // zero bytes inside the value are kept.
            return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
        });
}

bool KeyValueStore::SetInt(std::string_view key, int value) {
    if (!connection_) return DropWrite(Quoted(key));
    return connection_->Store(key, [value](sqlite3_stmt* s) { sqlite3_bind_int64(s, 2, value); });
}

bool KeyValueStore::SetFloat(std::string_view key, float value) {
    if (!connection_) return DropWrite(Quoted(key));
    // A float widens to double exactly, so GetFloat returns the same value. SQLite turns a NaN
    // into NULL, which the NOT NULL column refuses, so that write returns false.
    return connection_->Store(key, [value](sqlite3_stmt* s) { sqlite3_bind_double(s, 2, value); });
}

bool KeyValueStore::SetString(std::string_view key, std::string_view value) {
    if (!connection_) return DropWrite(Quoted(key));
    return connection_->Store(key, [value](sqlite3_stmt* s) { BindText(s, 2, value); });
}

bool KeyValueStore::HasKey(std::string_view key) const {
    if (!connection_) return false;
    // Any row counts, whatever its kind. A failed read is logged by Read and answers false, like a
    // missing key.
    return connection_->Read(key, false, [](sqlite3_stmt*, int) -> std::optional<bool> { return true; });
}

bool KeyValueStore::DeleteKey(std::string_view key) {
    if (!connection_) return DropWrite(Quoted(key));
    StatementUse use(connection_->remove.get());
    BindText(use.get(), 1, key);
    // A DELETE that matches no row still finishes with SQLITE_DONE, so deleting a missing key
    // returns true.
    return connection_->Write(use.get(), "deleting", Quoted(key));
}

bool KeyValueStore::DeleteAll() {
    if (!connection_) return DropWrite("every key");
    StatementUse use(connection_->removeAll.get());
    return connection_->Write(use.get(), "deleting", "every key");
}

}  // namespace platform
