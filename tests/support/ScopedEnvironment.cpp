#include "ScopedEnvironment.h"

#include "ReservedEnvironment.h"

#include <cstdlib>

namespace sorvel::test {

ScopedEnvironment::~ScopedEnvironment() {
    restore();
}

void ScopedEnvironment::remember(const std::string& name) {
    if (m_saved.count(name)) return;
    const char* value = std::getenv(name.c_str());
    m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
}

void ScopedEnvironment::set(const std::string& name, const std::string& value) {
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::unset(const std::string& name) {
    remember(name);
    if (ReservedEnvironment::isReserved(name.c_str()))
        ::setenv(name.c_str(), "", 1);
    else
        ::unsetenv(name.c_str());
}

void ScopedEnvironment::restore() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else if (ReservedEnvironment::isReserved(name.c_str()))
            ::setenv(name.c_str(), "", 1);
        else
            ::unsetenv(name.c_str());
    }
    m_saved.clear();
}

} // namespace sorvel::test
