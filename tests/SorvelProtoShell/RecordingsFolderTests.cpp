// Which folder of a record's audio counts as its session folder, on real folders and links.

#include "Notices/DeleteConfirm.h"
#include "Services/RecordingsFolder.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Builds a small tree of real folders and two symbolic links under the test home, then checks
// which audio paths yield a session folder, what trashing refuses, and which confirmation text
// follows. The constructor lays the tree out anew for each test, since gtest makes a fresh fixture
// every time. Audio files are never created, only folders, so the expected answers hold without
// the file on disk.
class RecordingsFolderTest : public test::HomeTest {
protected:
    RecordingsFolderTest() {
        for (const char* folder :
             {"Recordings/S1", "Recordings/S1/shots", "Recordings-old/S2", "elsewhere/S3"})
            QDir().mkpath(root(folder));
        // The two links point opposite ways: this one sits inside the recordings folder but leads
        // out of it, while alias sits outside and leads to it.
        QFile::link(root("elsewhere/S3"), root("Recordings/linked"));
        QFile::link(root("Recordings"), root("alias"));
    }
    [[nodiscard]] QString root(const char* relative = "") const {
        return home.path() + QStringLiteral("/data/") + QString::fromUtf8(relative);
    }
    [[nodiscard]] QString recordings() const { return root("Recordings"); }
};

TEST_F(RecordingsFolderTest, OnlyAFolderDirectlyInsideTheRecordingsFolderCounts) {
    // Canonical, so that the direct, dotted and alias spellings are all held to one link-free
    // path.
    const QString canonicalS1 = QFileInfo(root("Recordings/S1")).canonicalFilePath();
    const struct {
        const char* file;
        std::optional<QString> folder;
    } cases[] = {
        {"Recordings/S1/mixed.m4a", canonicalS1},
        {"Recordings/S1/../S1/mixed.m4a", canonicalS1},
        {"alias/S1/mixed.m4a", canonicalS1},
        {"Recordings/mixed.m4a", std::nullopt},
        {"Recordings/S1/shots/1.png", std::nullopt},
        {"Recordings-old/S2/mixed.m4a", std::nullopt},
        {"Recordings/../elsewhere/S3/a.m4a", std::nullopt},
        {"Recordings/linked/a.m4a", std::nullopt},
        {"Recordings/missing/a.m4a", std::nullopt},
        {"elsewhere/S3/a.m4a", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RecordingsFolder::sessionFolder(root(c.file), recordings()), c.folder) << c.file;
    EXPECT_EQ(RecordingsFolder::sessionFolder(root("Recordings/S1/a.m4a"), root("nowhere")), std::nullopt);
    EXPECT_EQ(RecordingsFolder::sessionFolder(QString(), recordings()), std::nullopt);
    // Recordings-old begins with the same letters as Recordings, so a plain string prefix check
    // would wrongly accept it.
    EXPECT_EQ(RecordingsFolder::trash(root("Recordings-old/S2"), recordings()), std::nullopt);
    // An empty result alone would not show that the folder stayed in place.
    EXPECT_TRUE(QFileInfo::exists(root("Recordings-old/S2")));
    EXPECT_EQ(RecordingsFolder::trash(recordings(), recordings()), std::nullopt);
}

TEST_F(RecordingsFolderTest, TheConfirmationSaysWhatHappensToTheAudio) {
    EXPECT_EQ(DeleteConfirm::consequence(std::nullopt, recordings()),
              "Расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    EXPECT_EQ(DeleteConfirm::consequence(root("Recordings/S1/mixed.m4a"), recordings()),
              "Аудио уедет в Корзину, расшифровка и саммари удалятся. Вернуть можно сразу после удаления.");
    // The first test expects no session folder for these same three paths.
    for (const char* file : {"Recordings-old/S2/mixed.m4a", "Recordings/mixed.m4a", "elsewhere/S3/a.m4a"})
        EXPECT_EQ(DeleteConfirm::consequence(root(file), recordings()),
                  "Расшифровка и саммари удалятся. Сам файл там, где ты его открыл, - не трогаем.")
            << file;
}

} // namespace
