// What the notes screen's rows and editor show, as tables: the size text, the meeting kind, the
// editor's meta line and which of its menu entries can run; the body's line spacing on a real text
// document; and the tree's sections over a real notes folder.

#include "Notes/LineSpacing.h"
#include "Notes/NoteEditorState.h"
#include "Notes/NoteRowRules.h"
#include "Notes/NotesState.h"
#include "Notes/NotesTreeModel.h"
#include "SorvelVault/VaultLocationStore.h"
#include "SorvelVault/VaultNode.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace sorvel::proto;

TEST(NoteRowRules, SizesReadAsAFileManagerWritesThemInRussian) {
    // Units are decimal and halves round up. Kilobytes are whole (1,500 bytes read "2 КБ"),
    // megabytes keep one decimal (1,550,000 gives 1,6) and gigabytes two, with trailing zeros
    // dropped. 999,499 is still 999 КБ, while 999,500 would round to 1000 КБ and so moves up to "1
    // МБ". The byte counts cover the Russian endings, with 21 taking the form of 1 and 22 that of
    // 2; a negative size reads as empty.
    const std::pair<qint64, const char*> table[] = {
        {0, "пусто"},       {-1, "пусто"},      {1, "1 байт"},       {2, "2 байта"},     {5, "5 байт"},
        {21, "21 байт"},    {22, "22 байта"},   {999, "999 байт"},   {1'000, "1 КБ"},   {1'500, "2 КБ"},
        {999'499, "999 КБ"}, {999'500, "1 МБ"}, {1'000'000, "1 МБ"}, {1'550'000, "1,6 МБ"}, {1'000'000'000, "1 ГБ"},
        {2'345'000'000, "2,35 ГБ"},
    };
    for (const auto& [bytes, text] : table) EXPECT_EQ(NoteRowRules::sizeText(bytes), QString::fromUtf8(text)) << bytes;
}

TEST(NoteRowRules, OnlyANoteDirectlyInMeetingsOrImportsIsAMeetingsNote) {
    // The name of the immediate parent decides, with its case: Imports counts inside Проект too,
    // but a dated folder below Meetings does not, nor does "meetings". The path "/n/Meetings"
    // itself has the parent "n", so it is no meeting's note.
    const std::pair<const char*, bool> table[] = {
        {"/n/Meetings/x.md", true},           {"/n/Imports/x.md", true},
        {"/n/Meetings/2025-01-31/x.md", false}, {"/n/meetings/x.md", false},
        {"/n/Проект/Imports/x.md", true},      {"/n/x.md", false},
        {"/n/Meetings", false},
    };
    for (const auto& [url, meeting] : table) {
        const QString path = QString::fromUtf8(url);
        // Icon and kind text must follow the same answer, so each path is checked against all
        // three functions.
        EXPECT_EQ(NoteRowRules::fromMeeting(path), meeting) << url;
        EXPECT_EQ(NoteRowRules::kindIcon(path), meeting ? "sparkles" : "doc.text") << url;
        EXPECT_EQ(NoteRowRules::kindText(path), meeting ? "Из саммари встречи" : "Заметка") << url;
    }
}

TEST(NoteEditorRules, TheMetaLineNamesTheNoteItsTimeAndSizeOrTheDeletion) {
    // The arguments are whether a note is open, whether it is being deleted, its time and its size
    // in bytes. Without a note just the first word stays; a deletion takes the place of both time
    // and size. The time is put in capitals ("Вчера" becomes "ВЧЕРА"), the size text is not.
    EXPECT_EQ(NoteEditorState::meta(false, false, {}, 0), "ЗАМЕТКА");
    EXPECT_EQ(NoteEditorState::meta(true, true, "Вчера", 10), "ЗАМЕТКА · УДАЛЯЮ…");
    EXPECT_EQ(NoteEditorState::meta(true, false, "Вчера", 0), "ЗАМЕТКА · ВЧЕРА · пусто");
    EXPECT_EQ(NoteEditorState::meta(true, false, "14:05", 2), "ЗАМЕТКА · 14:05 · 2 байта");
}

TEST(NoteEditorRules, TheMenuEnablesWhatCanRunNow) {
    using Facts = NoteEditorState::Facts;
    // Entries in menu order: read, summary, find, copy, reveal, duplicate, move, saveCopy, pdf, trash.
    struct Case {
        const char* name;
        // In order: a note is open, its text, it is being deleted, it is being read aloud, its
        // title is being edited.
        Facts facts;
        // One character for each entry, 1 for enabled and a dot for disabled. "111111.11." for a
        // note being titled therefore switches off the seventh and tenth entries, move and trash.
        const char* enabled;
        const char* readTitle;
    };
    // Text of blanks counts as empty for reading, summary and PDF, yet find and copy stay on.
    // Reading stays enabled on an emptied note while it runs, since the same entry then stops it.
    // During a deletion, find, duplicate, move, saveCopy and trash are off, while what needs just
    // the text still runs.
    const Case table[] = {
        {"no note", {false, {}, false, false, false}, "...11.....", "Прочитать вслух"},
        {"no note, text", {false, "текст", false, false, false}, "1..11...1.", "Прочитать вслух"},
        {"a note", {true, "текст", false, false, false}, "1111111111", "Прочитать вслух"},
        {"an empty note", {true, {}, false, false, false}, "..111111.1", "Прочитать вслух"},
        {"a note of blanks", {true, " \n ", false, false, false}, "..111111.1", "Прочитать вслух"},
        {"reading it", {true, "текст", false, true, false}, "1111111111", "Остановить чтение"},
        {"reading an empty one", {true, {}, false, true, false}, "1.111111.1", "Остановить чтение"},
        {"being titled", {true, "текст", false, false, true}, "111111.11.", "Прочитать вслух"},
        {"being deleted", {true, "текст", true, false, false}, "11.11...1.", "Прочитать вслух"},
    };
    for (const Case& each : table) {
        const QList<NoteEditorState::Entry> menu = NoteEditorState::menu(each.facts, QStringLiteral("Ctrl+H"));
        // Fatal, because the fixed positions read below would run past the end of a shorter menu.
        ASSERT_EQ(menu.size(), 10);
        QString enabled;
        for (const auto& entry : menu) enabled += entry.enabled ? QLatin1Char('1') : QLatin1Char('.');
        EXPECT_EQ(enabled, QString::fromLatin1(each.enabled)) << each.name;
        EXPECT_EQ(menu.at(0).title, QString::fromUtf8(each.readTitle)) << each.name;
    }
    // Default facts are enough here: order, shortcut and the destructive mark do not depend on the
    // note.
    const QList<NoteEditorState::Entry> menu = NoteEditorState::menu({}, QStringLiteral("Ctrl+H"));
    QStringList titles;
    for (const auto& entry : menu) titles.append(entry.title);
    EXPECT_EQ(titles, (QStringList{"Прочитать вслух", "Собрать AI-саммари", "Найти и заменить", "Копировать текст",
                                   "Показать в файловом менеджере", "Дублировать", "Переместить в папку…",
                                   "Сохранить как…", "Экспорт в PDF", "Удалить"}));
    EXPECT_EQ(menu.at(2).shortcut, "Ctrl+H");
    for (int at = 0; at < menu.size(); ++at) {
        EXPECT_EQ(menu.at(at).destructive, at == 9) << at;
        if (at != 2) {
            EXPECT_TRUE(menu.at(at).shortcut.isEmpty()) << at;
        }
    }
}

TEST(LineSpacing, EveryBlockGetsTheDistanceAndUndoTakesTextAndFormatBackTogether) {
    QTextDocument document;
    // setPlainText clears the undo history, so a step found after the next call could come from
    // the spacing alone.
    document.setPlainText(QStringLiteral("первая\nвторая"));
    LineSpacing::apply(document, 7);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        EXPECT_EQ(block.blockFormat().lineHeightType(), QTextBlockFormat::LineDistanceHeight);
        EXPECT_DOUBLE_EQ(block.blockFormat().lineHeight(), 7);
    }
    EXPECT_EQ(document.availableUndoSteps(), 0) << "a fresh text keeps an empty undo history";

    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QStringLiteral("\nтретья"));
    // Formats the block just typed, given by its start position and a length of 0. The change has
    // to join the typing's undo step: as a step of its own, the first undo would take back the
    // spacing and leave "третья" in the text.
    LineSpacing::apply(document, 7, cursor.block().position(), 0);
    EXPECT_DOUBLE_EQ(document.lastBlock().blockFormat().lineHeight(), 7);
    document.undo();
    EXPECT_EQ(document.toPlainText(), QStringLiteral("первая\nвторая")) << "one undo takes the typing back";
    document.redo();
    EXPECT_EQ(document.toPlainText(), QStringLiteral("первая\nвторая\nтретья"));
    // Redo has to bring back the distance along with the text, or the restored line would sit
    // closer than its neighbours.
    EXPECT_DOUBLE_EQ(document.lastBlock().blockFormat().lineHeight(), 7);
}

namespace {

// Gives each test a notes state fixed to a folder in the test's home and a tree model over it.
// Member order matters: root is needed by the lambda that builds notes, and notes by model, which
// is destroyed before it.
class NotesTreeModelTest : public sorvel::test::HomeTest {
protected:
    NotesTreeModelTest() { QDir().mkpath(root); }
    void write(const QString& relative, const QByteArray& bytes) const {
        const QString path = root + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // A fatal failure here leaves this helper, not the calling test, which goes on and is
        // reported as failed.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // Each row as "<section name>:<note name>", a closed or empty section's row as "<section name>:".
    QStringList rows() const {
        QStringList out;
        for (int at = 0; at < model.rowCount(); ++at) {
            const QModelIndex index = model.index(at);
            // The role holds the section's key, not its title; the shown name comes from the
            // header looked up by that key.
            const QString section = model.header(index.data(NotesTreeModel::SectionRole).toString())
                                        .value(QStringLiteral("name"))
                                        .toString();
            out.append(section + QLatin1Char(':') + index.data(NotesTreeModel::NameRole).toString());
        }
        return out;
    }

    const QString root = home.path() + QStringLiteral("/Заметки");
    NotesState notes{[this] {
                         NotesState::Environment environment = NotesState::Environment::live();
                         environment.location = sorvel::vault::VaultLocationStore::fixed(root);
                         return environment;
                     }(),
                     nullptr};
    NotesTreeModel model{notes, nullptr};
};

} // namespace

TEST_F(NotesTreeModelTest, EverySectionKeepsARowSoItsHeaderShowsAndASaveKeepsTheRows) {
    write(QStringLiteral("Проект/План.md"), "план");
    // The folder has a file but no note, so its section must appear empty instead of being left
    // out.
    write(QStringLiteral("Пусто/.keep"), "");
    write(QStringLiteral("Поездка.md"), "");
    notes.load();
    // Folders come first and the notes lying at the top come last. ПУСТО keeps one row without a
    // name, because a list view draws a section header just where some row belongs to the section.
    EXPECT_EQ(rows(), (QStringList{"ПРОЕКТ:План", "ПУСТО:", "БЕЗ ПАПКИ:Поездка"}));
    const QVariantMap project = model.header(model.sections().at(0));
    EXPECT_EQ(project.value("count").toInt(), 1);
    EXPECT_TRUE(project.value("open").toBool());
    // The target is the folder that the section stands for; an empty string means the top of the
    // notes folder.
    EXPECT_EQ(project.value("target").toString(), notes.folders().at(0).url);
    EXPECT_EQ(model.header(model.sections().at(2)).value("target").toString(), QString()) << "the notes folder's own section";

    notes.toggle(model.sections().at(0));
    EXPECT_EQ(rows(), (QStringList{"ПРОЕКТ:", "ПУСТО:", "БЕЗ ПАПКИ:Поездка"}));
    EXPECT_EQ(model.header(model.sections().at(0)).value("count").toInt(), 1) << "a closed section still counts";
    // Opened again so that row 0 is the note План, whose size is read below, and not the nameless
    // row.
    notes.toggle(model.sections().at(0));

    // The spies start after the first load and the toggles, so they count just what the two later
    // loads cause.
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);
    write(QStringLiteral("Проект/План.md"), "план подлиннее");
    notes.load();
    EXPECT_EQ(resets.count(), 0) << "a size that changed keeps the list where it is";
    EXPECT_GE(changes.count(), 1);
    // "план подлиннее" is 13 Cyrillic letters of two bytes each and one space: 26 + 1 = 27.
    EXPECT_EQ(model.index(0).data(NotesTreeModel::SizeRole).toString(), QStringLiteral("27 байт"));
    // A new note changes the set of rows, which is the case where a reset is expected, and exactly
    // one.
    write(QStringLiteral("Проект/Новая.md"), "");
    notes.load();
    EXPECT_EQ(resets.count(), 1);
}

TEST_F(NotesTreeModelTest, TheRowMenuMovesAnywhereButWhereTheNoteAlreadyLies) {
    write(QStringLiteral("Альфа/План.md"), "");
    write(QStringLiteral("Альфа/2025/Отчёт.md"), "");
    write(QStringLiteral("Бета/.keep"), "");
    write(QStringLiteral("Поездка.md"), "");
    notes.load();
    const auto enabled = [this](const QString& relative) {
        QStringList out;
        // The path goes in the normalised form in which the notes state names its notes; "+" marks
        // a target that can be chosen and "-" one that cannot.
        for (const QVariant& each : notes.moveTargets(sorvel::vault::vaultNormalized(root + QLatin1Char('/') + relative))) {
            const QVariantMap target = each.toMap();
            out.append(target.value("title").toString() + (target.value("enabled").toBool() ? "+" : "-"));
        }
        return out;
    };
    EXPECT_EQ(enabled(QStringLiteral("Поездка.md")), (QStringList{"Альфа+", "Бета+", "Без папки-"}));
    EXPECT_EQ(enabled(QStringLiteral("Альфа/План.md")), (QStringList{"Альфа-", "Бета+", "Без папки+"}));
    // The note's own folder, 2025, is not among the targets, so none of them is where it lies and
    // all three can be chosen.
    EXPECT_EQ(enabled(QStringLiteral("Альфа/2025/Отчёт.md")), (QStringList{"Альфа+", "Бета+", "Без папки+"}))
        << "a note deeper down lies directly in none of them";
    const QVariantMap row = notes.noteRow(sorvel::vault::vaultNormalized(root + QStringLiteral("/Поездка.md")));
    EXPECT_EQ(row.value("name").toString(), QStringLiteral("Поездка"));
    EXPECT_EQ(row.value("size").toString(), QStringLiteral("пусто"));
    EXPECT_TRUE(notes.noteRow(root + QStringLiteral("/Альфа")).isEmpty()) << "a folder is no note row";
}
