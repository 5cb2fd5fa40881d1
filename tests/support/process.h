#pragma once
// Runs one of the project's programs as a child process, to its end, with what it wrote.

#include <filesystem>
#include <string>
#include <vector>

namespace Corvix::test {

struct ProcessResult {
    int exitCode = -1;  // 128 + the signal when a signal ended it; -1 when it could not start
    std::string out;    // standard output
    std::string err;    // standard error
};

// Runs argv[0] (a path, no shell and no search) with the rest as its arguments in `workingFolder` (the
// current one when empty), its standard input closed, and waits for it to end.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::filesystem::path& workingFolder = {});

}  // namespace Corvix::test
