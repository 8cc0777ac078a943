#pragma once
// An environment variable set (or unset) for a test's lifetime and put back as it was when the
// object goes, however the test ends: the tests of one binary share one process, and a variable
// a test leaves set is read by every test after it.
//
//   const tarvo::testing::ScopedEnv driver{"SDL_AUDIODRIVER", "disk"};

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace tarvo::testing {

class ScopedEnv {
public:
    // Sets `name` to `value`; nothing (std::nullopt) unsets it.
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(std::string name, const char* value)
        : ScopedEnv(std::move(name), value != nullptr ? std::optional<std::string>(value) : std::nullopt) {}
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_.c_str(), old_->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

}  // namespace tarvo::testing
