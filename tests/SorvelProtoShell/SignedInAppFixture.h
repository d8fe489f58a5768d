#pragma once

// The real executable on its private X server, started and signed in before each test and quit
// after it, with the waits a person's clicks need. It starts once the derived fixture is made, so
// a sound server or a library of its own is there first.

#include "WholeAppFixture.h"

#include <memory>

namespace sorvel::test {

class SignedInAppTest : public WholeAppTest {
protected:
    void SetUp() override {
        app = std::make_unique<ChildProcess>(installCopy(), QStringList{}, environment());
        app->start();
        driver = std::make_unique<AppDriver>(socket);
        ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
    }
    void TearDown() override {
        if (!driver) return;
        driver->quit();
        EXPECT_TRUE(app->process().waitForFinished(20000));
    }

    bool shows(const QString& name) {
        return waitUntil([&] { return driver->isShown(name); }, std::chrono::seconds(15));
    }
    bool hidden(const QString& name) {
        return waitUntil([&] { return !driver->isShown(name); }, std::chrono::seconds(15));
    }
    // A click on an item once it shows; one that was leaving with an old page is looked up again.
    bool press(const QString& name) {
        return waitUntil(
            [&] {
                if (!driver->isShown(name)) return false;
                try {
                    driver->click(name);
                    return true;
                } catch (const std::runtime_error&) {
                    return false;
                }
            },
            std::chrono::seconds(15));
    }
    QString text(const QString& name, const QString& property = QStringLiteral("text")) {
        return driver->property(name, property).toString();
    }
    bool journalHas(const QString& line) {
        return waitUntil([&] { return journal().contains(line); }, std::chrono::seconds(15));
    }

    std::unique_ptr<ChildProcess> app;
    std::unique_ptr<AppDriver> driver;
};

} // namespace sorvel::test
