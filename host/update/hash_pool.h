#pragma once
// Checks local files for the verification on a few worker threads: whether each is a regular file and its
// MD5, taken from the verification cache when the file's key is unchanged and read in full otherwise.
// Callers hand over a list and read the results in list order as they become ready, from the main thread;
// the workers never log and never touch the engine.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/update/verify_cache.h"

namespace Corvix {

// One file's state as the verification needs it.
struct FileCheck {
    bool exists = false;  // a regular file
    std::string md5;      // lower-case hexadecimal; empty when the file exists but could not be read
    bool hashed = false;  // read in full (not found in the cache)
};

// The files of one Check call. Results fill in any order; Ready(i) tells when result i may be read.
class HashBatch {
public:
    HashBatch(std::vector<std::string> paths, std::shared_ptr<VerifyCache> cache);

    std::size_t Size() const { return paths_.size(); }
    bool Ready(std::size_t index) const { return ready_[index].load(std::memory_order_acquire); }
    // Only once Ready(index).
    const FileCheck& Result(std::size_t index) const { return results_[index]; }
    // Files read in full so far.
    std::size_t Hashed() const { return hashed_.load(std::memory_order_relaxed); }
    // The workers skip what is left and abandon a file being read; results not ready stay so.
    void Cancel() { cancelled_.store(true, std::memory_order_relaxed); }

private:
    friend class HashPool;
    // Claims the next file to check, or false when none is left.
    bool Claim(std::size_t& index);
    void CheckOne(std::size_t index);

    std::vector<std::string> paths_;
    std::shared_ptr<VerifyCache> cache_;
    std::vector<FileCheck> results_;
    std::unique_ptr<std::atomic<bool>[]> ready_;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> hashed_{0};
    std::atomic<bool> cancelled_{false};
};

class HashPool {
public:
    // One worker per processor, at least one, at most sixteen.
    static unsigned DefaultThreads();

    explicit HashPool(unsigned threads = DefaultThreads());
    // Cancels every batch and waits for the workers (each stops within one read of a file).
    ~HashPool();
    HashPool(const HashPool&) = delete;
    HashPool& operator=(const HashPool&) = delete;

    // Starts checking `paths` (full paths the caller found safe), looking each up in `cache` (may be
    // null) and storing what was read in full there. Batches are served in the order they came.
    std::shared_ptr<HashBatch> Check(std::vector<std::string> paths, std::shared_ptr<VerifyCache> cache);

    unsigned Threads() const { return unsigned(workers_.size()); }

private:
    void Work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<HashBatch>> queue_;
    std::vector<std::weak_ptr<HashBatch>> live_;  // every batch not yet freed, to cancel at the end
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace Corvix
