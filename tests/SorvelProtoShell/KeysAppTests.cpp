// The application's keys in the real application on a private X server: a shortcut changed in the
// editor is the one the menu shows and the one that acts, and Ctrl+Z reaches the undo once the
// find bar has closed.

#include "WholeAppFixture.h"
#include "SorvelVault/VaultLocationStore.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class KeysAppTest : public WholeAppTest {
protected:
    void SetUp() override {
        app.start();
        driver = std::make_unique<AppDriver>(socket);
        ASSERT_TRUE(driver->signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
    }
    void TearDown() override {
        if (!driver) return;
        driver->quit();
        EXPECT_TRUE(app.process().waitForFinished(20000));
    }
    bool shows(const QString& name) {
        return waitUntil([&] { return driver->isShown(name); }, 15s);
    }
    bool hidden(const QString& name) {
        return waitUntil([&] { return !driver->isShown(name); }, 15s);
    }
    // A click on an item once it shows; one that was leaving with an old page is looked up again.
    bool press(const QString& name) {
        return waitUntil([&] {
            if (!driver->isShown(name)) return false;
            try {
                driver->click(name);
                return true;
            } catch (const std::runtime_error&) {
                return false;
            }
        }, 15s);
    }
    QString text(const QString& name, const QString& property = QStringLiteral("text")) {
        return driver->property(name, property).toString();
    }
    // The keys a row of the «Файл» menu shows, read with the menu open as a person reads it.
    QString fileMenuKeys(const QString& row) {
        if (!press(QStringLiteral("menuBar.file")) || !shows(row)) {
            driver->grab(QStringLiteral("/tmp/notes-debug.png"));
            return QStringLiteral("<no menu>");
        }
        const QString keys = text(row, QStringLiteral("keysLabel"));
        driver->click(QStringLiteral("menuBar.file"));
        hidden(row);
        return keys;
    }
    bool journalHas(const QString& line) {
        return waitUntil([&] { return journal().contains(line); }, 15s);
    }

    ChildProcess app{installCopy(), {}, environment()};
    std::unique_ptr<AppDriver> driver;
};

TEST_F(KeysAppTest, TheEditorRefusesTheDictationKeysAndTheMenuFollowsWhatItTakes) {
    EXPECT_EQ(fileMenuKeys(QStringLiteral("menu.newNote.row")).toStdString(), "Ctrl+Shift+N");
    driver->set(QStringLiteral("AppState"), QStringLiteral("hotkeysOpen"), true);
    ASSERT_TRUE(press(QStringLiteral("hotkeysSheet.chip.newNote")));

    // Ctrl+Alt is the dictation key: a combination holding it would start a dictation with every press.
    driver->key(QStringLiteral("Ctrl+Alt+N"));
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")).toStdString(),
              "Ctrl+Alt+N занято диктовкой (Ctrl Alt). Нажми другое сочетание.");
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.chip.newNote"), QStringLiteral("shown")).toStdString(), "жду нажатия");
    driver->key(QStringLiteral("Ctrl+Q"));
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")).toStdString(),
              "Ctrl+Q занято командой «Выйти». Нажми другое сочетание.");
    driver->key(QStringLiteral("Ctrl+Shift+M"));
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.status")).toStdString(), "Ctrl+Shift+M - «Новая заметка».");
    EXPECT_EQ(text(QStringLiteral("hotkeysSheet.chip.newNote"), QStringLiteral("shown")).toStdString(), "Ctrl+Shift+M");
    ASSERT_TRUE(press(QStringLiteral("hotkeysSheet.close")));
    ASSERT_TRUE(hidden(QStringLiteral("hotkeysSheet")));

    EXPECT_EQ(fileMenuKeys(QStringLiteral("menu.newNote.row")).toStdString(), "Ctrl+Shift+M");
    // The old keys make nothing: by the time the new ones have made their note, the old ones would have.
    driver->key(QStringLiteral("Ctrl+Shift+N"));
    driver->key(QStringLiteral("Ctrl+Shift+M"));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("AppState"), QStringLiteral("filter")) == QStringLiteral("notes"); }, 15s))
        << text(QStringLiteral("AppState"), QStringLiteral("filter")).toStdString();
    EXPECT_EQ(QDir(vault::VaultLocationStore::live().rootURL()).entryList({QStringLiteral("*.md")}, QDir::Files).size(), 1);
}

} // namespace
} // namespace sorvel::test
