#include "TestHome.h"

#include "ExitCleanup.h"

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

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
    // A fault that shows now and then leaves its evidence (tracks, library, journal) behind.
    const QString keep = qEnvironmentVariable("SORVEL_KEEP_FAILED_HOMES");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!keep.isEmpty() && test && ::testing::Test::HasFailure()) {
        const QString into = QStringLiteral("%1/%2.%3-%4")
                                 .arg(keep, QString::fromUtf8(test->test_suite_name()),
                                      QString::fromUtf8(test->name()))
                                 .arg(::getpid());
        QDir().mkpath(keep);
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), m_dir.path(), into});
    }
    for (const auto& [name, value] : m_saved) {
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }
}

QString TestHome::before(const char* name) const {
    const auto saved = m_saved.find(name);
    return saved != m_saved.end() && saved->second ? QString::fromStdString(*saved->second) : QString();
}

QStringList TestHome::environment() const {
    return QProcessEnvironment::systemEnvironment().toStringList();
}

} // namespace sorvel::test
