// A record's note in the real application: typed in the note tab, it survives every way of leaving
// the tab (another tab, another section, another record) in the store, its file in the notes folder
// and the tab when it is shown again.

#include "WholeAppFixture.h"
#include "SorvelProto/Detail/RecordNotes.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString typed = QStringLiteral("Созвониться с Анной во вторник.");

class RecordNoteAppTest : public WholeAppTest {
protected:
    bool shows(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return driver.isShown(name); }, 15s);
    }
    // A click on an item once it shows; one that was leaving with an old page is looked up again.
    bool press(AppDriver& driver, const QString& name) {
        return waitUntil([&] {
            if (!driver.isShown(name)) return false;
            try {
                driver.click(name);
                return true;
            } catch (const std::runtime_error&) {
                return false;
            }
        }, 15s);
    }
    // The note the store's file keeps for the record, or none.
    static std::optional<QString> storedNote(int item) {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') +
                   QString::fromLatin1(proto::RecordNotes::fileName));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QJsonObject notes = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("notes")).toObject();
        const QJsonValue note = notes.value(QString::number(item));
        if (!note.isString()) return std::nullopt;
        return note.toString();
    }
    // The mirrored file the store's file names for the record.
    static QString mirroredFile(int item) {
        QFile file(storage::SorvelStorage::current().dataDirectory() + QLatin1Char('/') +
                   QString::fromLatin1(proto::RecordNotes::fileName));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("files")).toObject()
            .value(QString::number(item)).toString();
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

    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    const auto openNoteTab = [&] {
        ASSERT_TRUE(press(driver, QStringLiteral("nav.recordings")));
        ASSERT_TRUE(press(driver, QStringLiteral("lane.row.0")));
        ASSERT_TRUE(press(driver, QStringLiteral("detail.tab.note")));
        ASSERT_TRUE(shows(driver, QStringLiteral("detail.noteEditor")));
    };
    openNoteTab();
    const int item = driver.property(QStringLiteral("AppState"), QStringLiteral("currentID")).toInt();
    driver.click(QStringLiteral("detail.noteEditor"));
    driver.type(typed);
    ASSERT_TRUE(waitUntil([&] {
        return journal().contains(QStringLiteral("состояние · заметка записи легла в папку заметок"));
    }, 15s)) << journal().join('\n').toStdString();
    const QString file = mirroredFile(item);
    ASSERT_FALSE(file.isEmpty());
    ASSERT_EQ(contents(file), typed);

    for (const Leaving& way : ways) {
        SCOPED_TRACE(way.name);
        for (const QString& name : way.clicks) ASSERT_TRUE(press(driver, name)) << name.toStdString();
        ASSERT_TRUE(waitUntil([&] { return !driver.isShown(QStringLiteral("detail.noteEditor")); }, 15s));
        openNoteTab();
        EXPECT_EQ(driver.property(QStringLiteral("detail.noteEditor"), QStringLiteral("text")).toString(), typed);
        EXPECT_EQ(driver.property(QStringLiteral("detail.noteStatus"), QStringLiteral("text")).toString(),
                  QStringLiteral("Сохраняется сама"));
    }

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
    EXPECT_EQ(storedNote(item), typed);
    EXPECT_EQ(contents(file), typed);
}

} // namespace
} // namespace sorvel::test
