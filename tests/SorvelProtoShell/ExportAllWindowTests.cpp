// «Экспортировать все расшифровки…» in the real application: the File menu's item asks through
// Qt's own folder dialog (the desktop offers no chooser here), which opens on the documents
// folder; «Выгрузить» writes into the folder the dialog shows, never into the notes folder the
// dialog lists first unless the user picks it there, and a record whose transcription failed is
// not written as an empty file.

#include "WholeAppFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

// A record as the library file holds it, with one line or none.
QJsonObject storedRecord(int id, const QString& title, const QString& line) {
    QJsonArray turns;
    if (!line.isEmpty())
        turns.append(QJsonObject{{"voiceID", 0}, {"voiceName", "Ты"}, {"shade", 1}, {"text", line}, {"time", "00:03"}});
    return QJsonObject{{"id", id},
                       {"title", title},
                       {"date", QStringLiteral("2026-03-%1T09:00:00Z").arg(id % 28 + 1, 2, 10, QLatin1Char('0'))},
                       {"duration", 65},
                       {"turns", turns},
                       {"dropped", QJsonArray()}};
}

QJsonObject failed(QJsonObject stored) {
    const QJsonObject identity{{"recording", QJsonObject{{"_0", QStringLiteral("S-failed")}}}};
    stored.insert("processingIdentity", identity);
    stored.insert("processing", QJsonObject{{"identity", identity},
                                            {"attemptID", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                                            {"phase", "failed"},
                                            {"failure", "transcriptionFailed"},
                                            {"updatedAt", "2026-03-05T09:41:07Z"}});
    return stored;
}

class ExportAllWindowTest : public WholeAppTest {
protected:
    ExportAllWindowTest() {
        const QString data = home.dataHome() + QStringLiteral("/Sorvel");
        QDir().mkpath(data);
        QFile library(data + QStringLiteral("/proto-library.json"));
        EXPECT_TRUE(library.open(QIODevice::WriteOnly));
        const QJsonArray items{storedRecord(1001, QStringLiteral("Планёрка"), QStringLiteral("Начнём с бюджета")),
                               failed(storedRecord(1002, QStringLiteral("Не разобралась"), QString()))};
        library.write(QJsonDocument(QJsonObject{{"graves", QJsonArray()}, {"items", items}}).toJson());
        // The documents folder holds the notes folder, which sorts first in the dialog's list.
        EXPECT_TRUE(QDir().mkpath(notes));
    }

    [[nodiscard]] static QStringList filesIn(const QString& folder) {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    bool shows(AppDriver& driver, const QString& name) {
        return waitUntil([&] { return driver.isShown(name); }, 15s);
    }

    const QString documents = home.path() + QStringLiteral("/Documents");
    const QString notes = documents + QStringLiteral("/SORVEL");
};

TEST_F(ExportAllWindowTest, TheFolderTheDialogShowsTakesTheFilesAndAFailedRecordIsLeftOut) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();

    driver.click(QStringLiteral("menuBar.file"));
    ASSERT_TRUE(shows(driver, QStringLiteral("menu.exportAll.row")));
    driver.click(QStringLiteral("menu.exportAll.row"));
    ASSERT_TRUE(shows(driver, QStringLiteral("folderDialogListView"))) << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("dialogTitleBarLabel"), QStringLiteral("text")).toString(),
              QStringLiteral("Куда положить 1 расшифровку"));
    // Nothing in the list is marked: the folder shown is the one chosen.
    EXPECT_EQ(driver.property(QStringLiteral("folderDialogListView"), QStringLiteral("currentIndex")).toInt(), -1);

    driver.clickButton(QStringLiteral("Выгрузить"));
    ASSERT_TRUE(waitUntil([&] { return !filesIn(documents).isEmpty(); }, 15s)) << journal().join('\n').toStdString();
    EXPECT_EQ(filesIn(documents), (QStringList{QStringLiteral("Планёрка.md"), QStringLiteral("Планёрка.rtf"),
                                               QStringLiteral("Планёрка.srt"), QStringLiteral("Планёрка.vtt")}));
    EXPECT_EQ(filesIn(notes), QStringList()) << "the notes folder gets nothing it was not asked to hold";
    EXPECT_TRUE(journal().contains(QStringLiteral("плашка · Выгружено файлов: 4"))) << journal().join('\n').toStdString();

    // A folder of the list the user picks is the choice: the notes folder too.
    ASSERT_TRUE(shows(driver, QStringLiteral("menuBar.file")));
    driver.click(QStringLiteral("menuBar.file"));
    ASSERT_TRUE(shows(driver, QStringLiteral("menu.exportAll.row")));
    driver.click(QStringLiteral("menu.exportAll.row"));
    ASSERT_TRUE(shows(driver, QStringLiteral("folderDialogDelegate0")));
    EXPECT_EQ(driver.property(QStringLiteral("folderDialogListView"), QStringLiteral("currentIndex")).toInt(), -1);
    driver.click(QStringLiteral("folderDialogDelegate0"));
    driver.clickButton(QStringLiteral("Выгрузить"));
    ASSERT_TRUE(waitUntil([&] { return filesIn(notes).size() == 4; }, 15s)) << journal().join('\n').toStdString();
    EXPECT_EQ(filesIn(documents).size(), 4);

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
