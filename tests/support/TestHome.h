#pragma once

#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace sorvel::test {

// Gives a test its own HOME and XDG folders, so nothing touches the real home; restores the
// environment afterwards. When the test failed, its home is first copied into the folder that
// SORVEL_KEEP_FAILED_HOMES names, as <suite>.<test>-<pid>.
class TestHome {
public:
    TestHome();
    ~TestHome();
    TestHome(const TestHome&) = delete;
    TestHome& operator=(const TestHome&) = delete;

    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString dataHome() const { return path() + QStringLiteral("/.local/share"); }
    [[nodiscard]] QString stateHome() const { return path() + QStringLiteral("/.local/state"); }
    [[nodiscard]] QString configHome() const { return path() + QStringLiteral("/.config"); }
    [[nodiscard]] QString runtimeDir() const { return path() + QStringLiteral("/run"); }
    // A variable of the home's as it was before this home took its place (empty when unset).
    [[nodiscard]] QString before(const char* name) const;
    // The environment as a child process should see it.
    [[nodiscard]] QStringList environment() const;

private:
    QTemporaryDir m_dir;
    std::map<std::string, std::optional<std::string>> m_saved;
};

// A GoogleTest fixture owning a TestHome.
class HomeTest : public ::testing::Test {
protected:
    TestHome home;
};

} // namespace sorvel::test
