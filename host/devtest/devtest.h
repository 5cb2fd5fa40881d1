#pragma once
// Headless game tests: scripted input, screen read-outs and snapshot checks for Lua, and the runner of one
// test file.
//
// Present only in development and test runs; a release run never registers any of it. Scripts see the class
// `Corvix.DevTest` (immediate input, read-outs and snapshot checks) and, once Lua is ready, the table
// `devtest` (gestures that span frames, waits with deadlines, the test runner); docs/testing.md shows both.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/devtest/snapshot.h"

namespace Corvix::devtest {

// Registers Corvix.DevTest with the reflection registry. Calling it again does nothing.
void RegisterClasses();

// One test file to run in this host, and where its results go.
struct TestFilePlan {
    std::filesystem::path file;
    std::filesystem::path results;
    std::string filter;       // only tests whose "<file stem>/<test name>" contains it; empty: all
    SnapshotPlace snapshots;  // where expect_snapshot finds its references
};

// Adds the object that loads the `devtest` table as soon as the Lua manager's state has its routines and,
// with a plan, then runs the file's tests one after the other and asks the application to quit when they
// are done; a plan also brings the snapshot checks. Call while the start scene is built.
void AddDriver(std::optional<TestFilePlan> plan);

// One test's outcome. The results file holds one per line, written as each test ends, so a host that dies
// midway leaves the finished ones behind.
struct TestResult {
    std::string name;
    bool passed = false;
    std::string message;  // the error and its traceback; empty for a pass
};

struct TestResults {
    std::vector<TestResult> tests;  // in the order they ran
    bool complete = false;          // the file's run came to its end
};

// What a results file holds; nothing (and not complete) when it is missing. Lines that do not parse are
// skipped.
TestResults ReadResults(const std::filesystem::path& file);

}  // namespace Corvix::devtest
