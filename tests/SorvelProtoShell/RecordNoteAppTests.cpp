// A record's note in the real application: typed in the note tab, it survives every way of leaving
// the tab (another tab, another section, another record) in the store, its file in the notes folder
// and the tab when it is shown again.

#include "SignedInAppFixture.h"
#include "SorvelProto/Detail/RecordNotes.h"
#include "SorvelStorage/SorvelStorage.h"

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
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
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

} // namespace
} // namespace sorvel::test
