#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace Corvix::test {

// A fresh folder under the system's temporary folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    // Writes a file below the folder (creating its parent folders) and returns its full path.
    std::filesystem::path Write(std::string_view relative, std::string_view content) const;
    // The content of a file below the folder; empty when it does not exist.
    std::string Read(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

}  // namespace Corvix::test
