#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>

extern char** environ;

namespace tarnwick::test
{
/** Puts the process's environment back as it was before each test, so tests
    that point TMPDIR, HOME or XDG_RUNTIME_DIR at folders of their own never
    leave them to the tests that follow in the same process. */
class EnvironmentRestorer : public testing::EmptyTestEventListener
{
public:
    void OnTestStart (const testing::TestInfo&) override { saved = current(); }

    void OnTestEnd (const testing::TestInfo&) override
    {
        for (const auto& [name, value] : current())
            if (saved.count (name) == 0)
                ::unsetenv (name.c_str());

        for (const auto& [name, value] : saved)
            ::setenv (name.c_str(), value.c_str(), 1);
    }

private:
    static std::map<std::string, std::string> current()
    {
        std::map<std::string, std::string> variables;

        for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        {
            const std::string text (*entry);
            const auto equals = text.find ('=');

            if (equals != std::string::npos)
                variables[text.substr (0, equals)] = text.substr (equals + 1);
        }

        return variables;
    }

    std::map<std::string, std::string> saved;
};
} // namespace tarnwick::test
