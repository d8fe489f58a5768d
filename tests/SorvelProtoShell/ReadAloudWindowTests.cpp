// Read-aloud in the real application: the record's note tab, its read-aloud button that brings the
// voice from the mirror, the reading bar, and the record menu's summary reading, heard on a
// private sound server.

#include "WholeAppFixture.h"
#include "VoiceFixture.h"
#include "Playback/Speech.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/PulseAudioFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

const QString readAloudSummary = QStringLiteral("Итоги встречи. Бюджет утверждён, сроки сдвинуты на неделю.");

class ReadAloudWindowTest : public WholeAppTest {
protected:
    ReadAloudWindowTest() {
        mirror.publish();
        UserDefaults::standard()->sync();
        // The introduction's summary as a correction the person wrote, so there is one to read.
        const QString data = storage::SorvelStorage::current().dataDirectory();
        QDir().mkpath(data);
        QFile edits(data + QStringLiteral("/proto-summary-edits.json"));
        EXPECT_TRUE(edits.open(QIODevice::WriteOnly));
        edits.write(QStringLiteral(R"({"edits": {"1": {"count": 1, "text": "%1"}}})").arg(readAloudSummary).toUtf8());
    }
    bool shows(AppDriver& driver, const QString& name, std::chrono::seconds timeout = 15s) {
        return waitUntil([&] { return driver.isShown(name); }, timeout);
    }
    bool hidden(AppDriver& driver, const QString& name, std::chrono::seconds timeout = 15s) {
        return waitUntil([&] { return !driver.isShown(name); }, timeout);
    }
    QJsonValue text(AppDriver& driver, const QString& name) { return driver.property(name, QStringLiteral("text")); }
    // Signed in, with the introduction record open on its note tab.
    void openTheNoteTab(AppDriver& driver) {
        ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
            << journal().join('\n').toStdString();
        driver.click(QStringLiteral("nav.recordings"));
        ASSERT_TRUE(shows(driver, QStringLiteral("lane.row.0")));
        driver.click(QStringLiteral("lane.row.0"));
        ASSERT_TRUE(shows(driver, QStringLiteral("detailScreen")));
        driver.click(QStringLiteral("detail.tab.note"));
        ASSERT_TRUE(shows(driver, QStringLiteral("detail.noteEditor")));
    }

    PulseAudioFixture pulse;
    VoiceMirror mirror;
};

TEST_F(ReadAloudWindowTest, TheNoteTabReadsTheNoteAloudAndTheMenuReadsTheSummary) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openTheNoteTab(driver));

    // No note: the placeholder, no button, "Заметка пуста".
    EXPECT_TRUE(driver.isShown(QStringLiteral("detail.notePlaceholder")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("readAloudButton")));
    EXPECT_EQ(text(driver, QStringLiteral("detail.noteStatus")), "Заметка пуста");
    EXPECT_TRUE(waitUntil([&] {
        return journal().contains(QStringLiteral("состояние · вкладка «Заметка»: содержимое построено"));
    }));

    // A note typed: the button and "Сохраняется сама"; the voice is not there yet.
    driver.click(QStringLiteral("detail.noteEditor"));
    driver.type(QStringLiteral("Созвониться с Анной во вторник."));
    ASSERT_TRUE(shows(driver, QStringLiteral("readAloudButton")));
    EXPECT_FALSE(driver.isShown(QStringLiteral("detail.notePlaceholder")));
    EXPECT_EQ(text(driver, QStringLiteral("detail.noteStatus")), "Сохраняется сама");
    EXPECT_EQ(text(driver, QStringLiteral("readAloudButton.title")), "Скачать голос");

    // "Скачать голос" brings the voice from the mirror; then the button reads.
    driver.click(QStringLiteral("readAloudButton"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("runtime"), "ready", 60s))
        << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("readAloudButton.title")), "Прочитать");
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · озвучка: модель приехала с нашего зеркала")));
    EXPECT_GE(mirror.requestCount(), 3);
    // Into the data folder's models, beside the others; the documents folder gets nothing.
    const QString voice = home.dataHome() + QStringLiteral("/Sorvel/Models/") +
                          proto::Speech::applicationConfiguration().modelRepo + QStringLiteral("/model.onnx");
    EXPECT_TRUE(QFileInfo(voice).isFile()) << voice.toStdString();
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Documents/huggingface")));

    driver.click(QStringLiteral("readAloudButton"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.readingBar")));
    EXPECT_EQ(driver.property(QStringLiteral("Speech"), QStringLiteral("source")), "note");
    EXPECT_EQ(driver.property(QStringLiteral("detail.readingBar"), QStringLiteral("total")), "≈ 00:02");
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("source"), "", 60s));
    EXPECT_TRUE(hidden(driver, QStringLiteral("detail.readingBar")));
    EXPECT_EQ(driver.property(QStringLiteral("Speech"), QStringLiteral("failure")), "")
        << journal().join('\n').toStdString();

    // Deleting the text brings back the placeholder and "Заметка пуста".
    driver.click(QStringLiteral("detail.noteEditor"));
    driver.key(QStringLiteral("Ctrl+A"));
    driver.key(QStringLiteral("Backspace"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.notePlaceholder")));
    EXPECT_TRUE(hidden(driver, QStringLiteral("readAloudButton")));
    EXPECT_EQ(text(driver, QStringLiteral("detail.noteStatus")), "Заметка пуста");

    // "Прочитать саммари вслух" from the record menu reads the summary; the bar's close stops it.
    driver.click(QStringLiteral("detail.menu"));
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.menu.readSummary")));
    driver.click(QStringLiteral("detail.menu.readSummary"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("source"), "summary"))
        << journal().join('\n').toStdString();
    EXPECT_EQ(driver.property(QStringLiteral("AppState"), QStringLiteral("tab")), "summary");
    ASSERT_TRUE(shows(driver, QStringLiteral("detail.readingBar")));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("warmingUp"), false, 30s));
    driver.click(QStringLiteral("playbackBar.close"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("source"), ""));
    EXPECT_TRUE(hidden(driver, QStringLiteral("detail.readingBar")));
    EXPECT_EQ(driver.property(QStringLiteral("Speech"), QStringLiteral("failure")), "");

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
    EXPECT_EQ(app.process().exitCode(), 0);
}

// A voice an earlier build downloaded into the documents folder is moved into the data folder and
// loaded from there: nothing is downloaded again, and the documents folder loses what the download
// had made in it.
TEST_F(ReadAloudWindowTest, AVoiceAnEarlierBuildPutIntoTheDocumentsIsMovedAndLoadedWithoutADownload) {
    const QString repo = proto::Speech::applicationConfiguration().modelRepo;
    installVoice(home.path() + QStringLiteral("/Documents/huggingface/models/") + repo);
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_NO_FATAL_FAILURE(openTheNoteTab(driver));
    driver.click(QStringLiteral("detail.noteEditor"));
    driver.type(QStringLiteral("Созвониться во вторник."));
    ASSERT_TRUE(shows(driver, QStringLiteral("readAloudButton")));
    EXPECT_EQ(driver.property(QStringLiteral("Speech"), QStringLiteral("runtime")), "downloaded");

    // The voice on disk is loaded, not fetched.
    driver.click(QStringLiteral("readAloudButton"));
    ASSERT_TRUE(driver.waitForProperty(QStringLiteral("Speech"), QStringLiteral("runtime"), "ready", 60s))
        << journal().join('\n').toStdString();
    EXPECT_EQ(text(driver, QStringLiteral("readAloudButton.title")), "Прочитать");
    EXPECT_EQ(mirror.requestCount(), 0);
    EXPECT_TRUE(QFileInfo(home.dataHome() + QStringLiteral("/Sorvel/Models/") + repo + QStringLiteral("/model.onnx"))
                    .isFile());
    EXPECT_FALSE(QFileInfo::exists(home.path() + QStringLiteral("/Documents/huggingface")));
    EXPECT_TRUE(QFileInfo(home.path() + QStringLiteral("/Documents")).isDir());
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · озвучка: голос перенесён из документов в папку данных")))
        << journal().join('\n').toStdString();

    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
