#include "TestHome.h"

#include "ExitCleanup.h"

#include <QDir>
#include <QProcessEnvironment>
#include <cstdlib>

namespace sorvel::test {
namespace {
constexpr const char* kVariables[] = {"HOME",           "XDG_DATA_HOME",  "XDG_STATE_HOME", "XDG_CONFIG_HOME",
                                      "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"};
}

TestHome::TestHome() {
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        m_saved[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    const QString root = m_dir.path();
    removeAtExit(root);
    const std::pair<const char*, QString> folders[] = {
        {"HOME", root},
        {"XDG_DATA_HOME", dataHome()},
        {"XDG_STATE_HOME", stateHome()},
        {"XDG_CONFIG_HOME", configHome()},
        {"XDG_CACHE_HOME", root + QStringLiteral("/.cache")},
        {"XDG_RUNTIME_DIR", runtimeDir()},
    };
    for (const auto& [name, folder] : folders) {
        QDir().mkpath(folder);
        ::setenv(name, folder.toUtf8().constData(), 1);
    }
    QFile::setPermissions(runtimeDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TestHome::~TestHome() {
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

QStringList TestHome::environment() const {
    return QProcessEnvironment::systemEnvironment().toStringList();
}

} // namespace sorvel::test
