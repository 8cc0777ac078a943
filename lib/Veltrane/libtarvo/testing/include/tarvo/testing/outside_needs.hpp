#pragma once

// What a test uses from outside the tree (a program, a font or another file), checked at
// the test's start against the list of them, scripts/test-needs.txt (TARVO_TEST_NEEDS_FILE, set
// for every tarvo_add_gtest suite), which names the Debian package of each: a test whose program
// or file is missing fails at once, saying what and which package brings it, instead of waiting
// for a window that cannot come.
//
//   void SetUp() override { TARVO_REQUIRE_OUTSIDE("zenity"); }

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace tarvo::testing {

struct OutsideNeed {
    std::string kind;  // "program", "file" or "python"
    std::string name;
    std::string package;
};

// The entry of `name` in the list at `list`; nullopt when it has none. `error` says why the list
// could not be read.
inline std::optional<OutsideNeed> find_outside_need(const std::string& list, const std::string& name, std::string& error) {
    std::ifstream in(list);
    if (!in) {
        error = "cannot read the list of the tests' needs, " + list;
        return std::nullopt;
    }
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        if (const std::size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream fields(line);
        OutsideNeed need;
        if (!(fields >> need.kind)) continue;
        std::string extra;
        if (!(fields >> need.name >> need.package) || (fields >> extra)) {
            error = list + ":" + std::to_string(number) + " is not \"<kind> <name> <package>\"";
            return std::nullopt;
        }
        if (need.name == name) return need;
    }
    return std::nullopt;
}

inline bool executable_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// The program `name` as found in PATH, empty when it is not there.
inline std::string program_in_path(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (dir.empty() || dir.front() != '/') continue;
        const std::string candidate = dir + "/" + name;
        if (executable_file(candidate)) return candidate;
    }
    return {};
}

// Empty when what the test names is there; else what is missing and which package brings it.
// `name` is an entry of the list; an absolute path that the list lacks is checked as a file with
// no package to name (a folder set otherwise when the build was configured).
inline std::string missing_outside(const std::string& name, const std::string& list = TARVO_TEST_NEEDS_FILE) {
    std::string error;
    const std::optional<OutsideNeed> need = find_outside_need(list, name, error);
    if (!error.empty()) return error;
    if (!need) {
        if (name.empty() || name.front() != '/')
            return "\"" + name + "\" is not in the list of the tests' needs, " + list + ": add it with its package";
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? std::string() : "this test needs the file " + name + ", which is not there";
    }
    const std::string brought = " (Debian package " + need->package + "; scripts/setup.sh installs it, " + list + " names it)";
    if (need->kind == "program") {
        return program_in_path(name).empty() ? "this test needs the program \"" + name + "\", not found in PATH" + brought
                                             : std::string();
    }
    if (need->kind == "file") {
        struct stat st {};
        return ::stat(name.c_str(), &st) == 0 ? std::string() : "this test needs the file " + name + ", which is not there" + brought;
    }
    return "\"" + name + "\" is a " + need->kind + " in " + list + ": a test checks only programs and files";
}

}  // namespace tarvo::testing

// Fails the test at once (from SetUp or a test's body) when what `name` names is missing.
#define TARVO_REQUIRE_OUTSIDE(name)                                                           \
    do {                                                                                      \
        if (const std::string tarvo_missing_ = ::tarvo::testing::missing_outside(name);       \
            !tarvo_missing_.empty())                                                          \
            GTEST_FAIL() << tarvo_missing_;                                                   \
    } while (false)
