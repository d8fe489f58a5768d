// A record's note in the real application: typed in the note tab, it survives every way of leaving
// the tab (another tab, another section, another record) in the store, its file in the notes folder
// and the tab when it is shown again; its file changed by another program is never written over.

#include "SignedInAppFixture.h"
#include "SorvelProto/Detail/NoteTab.h"
#include "SorvelProto/Detail/RecordNotes.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelVault/VaultFileService.h"

#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString typed = QStringLiteral("Созвониться с Анной во вторник.");

class RecordNoteAppTest : public SignedInAppTest {
protected:
    // One member ("notes" or "files") of the notes store's file, for the record.
    static QJsonValue stored(const char* member, int item) {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') +
                   QString::fromLatin1(proto::RecordNotes::fileName));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QLatin1String(member)).toObject().value(
            QString::number(item));
    }
    static QString contents(const QString& path) {
        return QString::fromUtf8(bytes(path));
    }
    static QByteArray bytes(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // As another program saves it: the whole file replaced in place.
    static void overwrite(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }
    bool openNoteTab() {
        return press(QStringLiteral("nav.recordings")) && press(QStringLiteral("lane.row.0")) &&
               press(QStringLiteral("detail.tab.note")) && shows(QStringLiteral("detail.noteEditor"));
    }
    // A word typed at the end of the note, as a person adds one.
    void typeAtTheEnd(const QString& word) {
        driver->click(QStringLiteral("detail.noteEditor"));
        driver->key(QStringLiteral("Ctrl+End"));
        driver->type(word);
    }
};

TEST_F(RecordNoteAppTest, ANoteTypedStaysThroughEveryWayOfLeavingItsTab) {
    struct Leaving {
        const char* name;
        QStringList clicks;
    };
    // From the note tab: another tab and then another section, as a person met the loss; another
    // section straight away; the record list's own row again.
    const QList<Leaving> ways{
        {"another tab, then the chat", {QStringLiteral("detail.tab.transcript"), QStringLiteral("nav.chats")}},
        {"the notes section", {QStringLiteral("nav.notes")}},
        {"the tasks section", {QStringLiteral("nav.tasks")}},
        {"the home screen", {QStringLiteral("nav.add")}},
    };

    const auto openNoteTab = [&] {
        ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
        ASSERT_TRUE(press(QStringLiteral("lane.row.0")));
        ASSERT_TRUE(press(QStringLiteral("detail.tab.note")));
        ASSERT_TRUE(shows(QStringLiteral("detail.noteEditor")));
    };
    openNoteTab();
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    driver->click(QStringLiteral("detail.noteEditor"));
    driver->type(typed);
    ASSERT_TRUE(journalHas(QStringLiteral("состояние · заметка записи легла в папку заметок")))
        << journal().join('\n').toStdString();
    const QString file = stored("files", item).toString();
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(contents(file), typed);

    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.name);
        for (const QString& name : way.clicks) ASSERT_TRUE(press(name)) << name.toStdString();
        ASSERT_TRUE(hidden(QStringLiteral("detail.noteEditor")));
        openNoteTab();
        EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), typed);
        EXPECT_EQ(text(QStringLiteral("detail.noteStatus")), QStringLiteral("Сохраняется сама"));
    }

    driver->quit();
    driver.reset();
    ASSERT_TRUE(app->process().waitForFinished(20000));
    EXPECT_EQ(app->process().exitCode(), 0);
    EXPECT_EQ(stored("notes", item).toString(), typed);
    EXPECT_EQ(contents(file), typed);
}

// Fault mended: with the note's file changed by another program, one word typed in the tab wrote the
// stored text over it, with no copy. Now the file stays as the other program left it, the tab says
// so, and each of the two choices does what it says.
TEST_F(RecordNoteAppTest, AFileChangedInAnotherProgramIsNeverWrittenOverAndThePersonChooses) {
    ASSERT_TRUE(openNoteTab());
    const int item = driver->property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    driver->click(QStringLiteral("detail.noteEditor"));
    driver->type(typed);
    ASSERT_TRUE(journalHas(QStringLiteral("состояние · заметка записи легла в папку заметок")));
    const QString file = stored("files", item).toString();
    ASSERT_EQ(contents(file), typed);
    const QFileInfo info(file);
    const QString beside = info.path() + QLatin1Char('/') + info.completeBaseName() +
                           vault::VaultFileService::outsideVersionSuffix + QStringLiteral(".md");

    struct Round {
        const char* name;
        QByteArray outside;
        bool readable;
        bool mine;
    };
    // The first edit is made while the tab stays open; a line in Windows-1251; other bytes.
    const QByteArray utf8 = (typed + QStringLiteral("\nИ строка из другого редактора.")).toUtf8();
    const QByteArray cp1251("\xc8 \xf1\xf2\xf0\xee\xea\xe0 \xe8\xe7 Windows.");
    QByteArray binary(3000, '\0');
    for (int at = 0; at < binary.size(); ++at) binary[at] = char((at * 151 + 7) % 256);
    const QList<Round> rounds{
        {"a UTF-8 edit while the tab is open, theirs kept", utf8, true, false},
        {"a cp1251 line, SORVEL's kept", cp1251, false, true},
        {"replaced by 3,000 other bytes, theirs kept", binary, false, false},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        const QString before = text(QStringLiteral("detail.noteEditor"));
        ASSERT_NO_FATAL_FAILURE(overwrite(file, round.outside));
        typeAtTheEnd(QStringLiteral(" Срочно."));
        ASSERT_TRUE(shows(QStringLiteral("detail.noteConflict")));
        EXPECT_EQ(bytes(file), round.outside) << "nothing written over it";
        EXPECT_EQ(text(QStringLiteral("detail.noteConflict.text")), proto::NoteTab::conflictText(file, round.readable));
        EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), before + QStringLiteral(" Срочно."));
        EXPECT_TRUE(shows(QStringLiteral("detail.noteKeepTheirs")));

        if (round.mine) {
            ASSERT_TRUE(press(QStringLiteral("detail.noteKeepMine")));
            ASSERT_TRUE(hidden(QStringLiteral("detail.noteConflict")));
            EXPECT_EQ(contents(file), before + QStringLiteral(" Срочно."));
            EXPECT_EQ(bytes(beside), round.outside) << "the other program's version kept beside it";
        } else {
            ASSERT_TRUE(press(QStringLiteral("detail.noteKeepTheirs")));
            ASSERT_TRUE(hidden(QStringLiteral("detail.noteConflict")));
            EXPECT_EQ(bytes(file), round.outside);
            if (round.readable) {
                EXPECT_EQ(text(QStringLiteral("detail.noteEditor")), QString::fromUtf8(round.outside));
                EXPECT_TRUE(waitUntil([&] { return stored("notes", item).toString() == QString::fromUtf8(round.outside); },
                                      std::chrono::seconds(15)));
            } else {
                // No text to take in: the file is left to the other program, and the note goes on
                // into a file of its own.
                EXPECT_TRUE(journalHas(QStringLiteral("плашка · Файл «") + info.fileName() +
                                       QStringLiteral("» оставлен как есть. Заметка записи в него больше не пишется")));
                typeAtTheEnd(QStringLiteral(" Дальше."));
                ASSERT_TRUE(waitUntil(
                    [&] {
                        const QString now = stored("files", item).toString();
                        return !now.isEmpty() && now != file;
                    },
                    std::chrono::seconds(15)));
                const QString next = stored("files", item).toString();
                EXPECT_TRUE(waitUntil([&] { return contents(next) == text(QStringLiteral("detail.noteEditor")); },
                                      std::chrono::seconds(15)));
                EXPECT_EQ(bytes(file), round.outside);
            }
        }
    }
}

} // namespace
} // namespace sorvel::test
