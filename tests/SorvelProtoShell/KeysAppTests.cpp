// The application's keys in the real application on a private X server: a shortcut changed in the
// editor is the one the menu shows and the one that acts, a combination held elsewhere is refused,
// and Ctrl+Z reaches the undo once the find bar has closed.

#include "SignedInAppFixture.h"
#include "SorvelVault/VaultLocationStore.h"

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

class KeysAppTest : public SignedInAppTest {
protected:
    // The keys a row of the «Файл» menu shows, read with the menu open as a person reads it.
    QString fileMenuKeys(const QString& row) {
        if (!press(QStringLiteral("menuBar.file")) || !shows(row)) return QStringLiteral("<no menu>");
        const QString keys = text(row, QStringLiteral("keysLabel"));
        driver->click(QStringLiteral("menuBar.file"));
        hidden(row);
        return keys;
    }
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

// Replaced in the find bar, the bar closed with Escape: the hidden field keeps no keys, and Ctrl+Z
// undoes the replacement.
TEST_F(KeysAppTest, CtrlZUndoesAReplacementOnceTheFindBarHasClosed) {
    ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
    ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
    ASSERT_TRUE(press(QStringLiteral("detail.tab.transcript")));
    ASSERT_TRUE(shows(QStringLiteral("detail.turn.0.text")));
    const QString original = text(QStringLiteral("detail.turn.0.text"), QStringLiteral("plain"));
    QString word;
    for (const QString& piece : original.split(QLatin1Char(' ')))
        if (piece.size() >= 4 && std::all_of(piece.begin(), piece.end(), [](QChar c) { return c.isLetter(); })) {
            word = piece;
            break;
        }
    ASSERT_FALSE(word.isEmpty()) << original.toStdString();

    driver->key(QStringLiteral("Ctrl+H"));
    ASSERT_TRUE(shows(QStringLiteral("detail.findBar.find")));
    driver->type(word);
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.replace")));
    driver->type(QStringLiteral("ЗАМЕНА"));
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.replaceAll")));
    ASSERT_TRUE(waitUntil([&] {
        return text(QStringLiteral("detail.turn.0.text"), QStringLiteral("plain")).contains(QStringLiteral("ЗАМЕНА"));
    }, 15s));
    ASSERT_TRUE(press(QStringLiteral("detail.findBar.replace")));
    driver->key(QStringLiteral("Escape"));
    ASSERT_TRUE(hidden(QStringLiteral("detail.findBar")));
    EXPECT_FALSE(driver->property(QStringLiteral("detail.findBar.replace"), QStringLiteral("activeFocus")).toBool());

    driver->key(QStringLiteral("Ctrl+Z"));
    EXPECT_TRUE(waitUntil([&] { return text(QStringLiteral("detail.turn.0.text"), QStringLiteral("plain")) == original; }, 15s))
        << text(QStringLiteral("detail.turn.0.text"), QStringLiteral("plain")).toStdString();
    EXPECT_TRUE(journalHas(QStringLiteral("действие · отменил замену «") + word + QStringLiteral("» - реплик 1")))
        << journal().join('\n').toStdString();
}

} // namespace
} // namespace sorvel::test
