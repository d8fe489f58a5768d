#pragma once

#include <map>
#include <optional>
#include <string>

namespace sorvel::test {

// Sets environment variables for the process and its children, and puts back the earlier
// values (or their absence) when it goes away.
class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void set(const std::string& name, const std::string& value);
    void unset(const std::string& name);
    void restore();

private:
    void remember(const std::string& name);

    std::map<std::string, std::optional<std::string>> m_saved;
};

} // namespace sorvel::test
