#include "host/update/hash_pool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

namespace Corvix {
namespace {

// Large enough to keep system calls rare, small enough to stay in the cache the digest reads from.
constexpr std::size_t kChunk = 256 * 1024;
constexpr unsigned kMaxThreads = 16;

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// The MD5 of an open file in lower-case hexadecimal; empty when reading fails or `cancelled` is raised.
std::string DigestFile(int fd, const std::atomic<bool>& cancelled) {
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1) return {};
    std::vector<unsigned char> buffer(kChunk);
    while (!cancelled.load(std::memory_order_relaxed)) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n == 0) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned int length = 0;
            if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) return {};
            static constexpr char kHex[] = "0123456789abcdef";
            std::string hex(std::size_t(length) * 2, '0');
            for (unsigned int i = 0; i < length; ++i) {
                hex[2 * i] = kHex[digest[i] >> 4];
                hex[2 * i + 1] = kHex[digest[i] & 15];
            }
            return hex;
        }
        if (n < 0) {
            if (errno == EINTR) continue;
            return {};
        }
        if (EVP_DigestUpdate(context.get(), buffer.data(), std::size_t(n)) != 1) return {};
    }
    return {};
}

}  // namespace

HashBatch::HashBatch(std::vector<std::string> paths, std::shared_ptr<VerifyCache> cache)
    : paths_(std::move(paths)),
      cache_(std::move(cache)),
      results_(paths_.size()),
      ready_(std::make_unique<std::atomic<bool>[]>(paths_.size())) {}

bool HashBatch::Claim(std::size_t& index) {
    if (cancelled_.load(std::memory_order_relaxed)) return false;
    index = next_.fetch_add(1, std::memory_order_relaxed);
    return index < paths_.size();
}

void HashBatch::CheckOne(std::size_t index) {
    const std::string& path = paths_[index];
    FileCheck& result = results_[index];
    // One look at the path settles an unchanged file; only a file to read is opened.
    const auto seen = ReadFileKey(path);
    result.exists = seen.has_value();
    if (!seen) {
        if (cache_) cache_->Forget(path);
    } else if (auto known = cache_ ? cache_->Find(path, *seen) : std::nullopt) {
        result.md5 = std::move(*known);
    } else if (Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)}; file.fd >= 0) {
        // Unreadable but present still counts as present: its digest is simply unknown.
        if (const auto key = ReadFileKey(file.fd)) {
            ::posix_fadvise(file.fd, 0, 0, POSIX_FADV_SEQUENTIAL);
            const auto startedAt = std::chrono::system_clock::now();
            result.md5 = DigestFile(file.fd, cancelled_);
            result.hashed = true;
            hashed_.fetch_add(1, std::memory_order_relaxed);
            // Stored only when nothing moved while it was read.
            if (cache_ && !result.md5.empty() && ReadFileKey(file.fd) == key)
                cache_->Store(path, *key, result.md5, startedAt);
        }
    }
    ready_[index].store(true, std::memory_order_release);
}

unsigned HashPool::DefaultThreads() {
    return std::clamp(std::thread::hardware_concurrency(), 1u, kMaxThreads);
}

HashPool::HashPool(unsigned threads) {
    threads = std::max(threads, 1u);
    workers_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers_.emplace_back([this] { Work(); });
}

HashPool::~HashPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        for (const auto& weak : live_)
            if (const auto batch = weak.lock()) batch->Cancel();
    }
    wake_.notify_all();
    for (std::thread& worker : workers_) worker.join();
}

std::shared_ptr<HashBatch> HashPool::Check(std::vector<std::string> paths,
                                           std::shared_ptr<VerifyCache> cache) {
    auto batch = std::make_shared<HashBatch>(std::move(paths), std::move(cache));
    if (batch->Size() == 0) return batch;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(live_, [](const auto& weak) { return weak.expired(); });
        live_.push_back(batch);
        queue_.push_back(batch);
    }
    wake_.notify_all();
    return batch;
}

void HashPool::Work() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (stopping_) return;
        // Held while its files are checked, so a caller that dropped the batch cannot free it under us;
        // files are claimed without the lock.
        std::shared_ptr<HashBatch> batch = queue_.front();
        lock.unlock();
        for (std::size_t index = 0; batch->Claim(index);) batch->CheckOne(index);
        lock.lock();
        if (!queue_.empty() && queue_.front() == batch) queue_.pop_front();
    }
}

}  // namespace Corvix
