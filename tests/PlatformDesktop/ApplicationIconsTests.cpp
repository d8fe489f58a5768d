// Where an application's icon comes from: the sound client's own icon name, else the desktop
// entry named by its id, else the entry whose Exec runs a program of that name; and drawing it.

#include "Platform/Desktop/ApplicationIcons.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sorvel::platform {
namespace {

class ApplicationIconsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        first = folder.filePath(QStringLiteral("home/applications"));
        second = folder.filePath(QStringLiteral("system/applications"));
        entry(first, QStringLiteral("org.example.Player.desktop"), "Exec=/app/bin/player %U\nIcon=org.example.Player\n");
        entry(second, QStringLiteral("kde/chat.desktop"), "Exec=env GDK_BACKEND=x11 /usr/bin/chatter --new\nIcon=chat-icon\n");
        entry(second, QStringLiteral("org.example.Player.desktop"), "Icon=shadowed\n");
        entry(second, QStringLiteral("hidden-group.desktop"), "[Desktop Action New]\nExec=ghost\nIcon=wrong\n");
        entry(second, QStringLiteral("quoted.desktop"), "Exec=\"/opt/Quoted App/qapp\" %f\nIcon=/opt/qapp.png\n");
    }

    static void entry(const QString& dir, const QString& name, const QByteArray& keys) {
        const QString path = QDir(dir).filePath(name);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(keys.startsWith('[') ? keys : "[Desktop Entry]\nType=Application\nName=X\n" + keys);
    }

    QTemporaryDir folder;
    QString first;
    QString second;
};

TEST_F(ApplicationIconsTest, TheClientsIconNameThenTheEntryByIDThenTheEntryRunningTheProgram) {
    struct Case {
        const char* id;
        const char* iconName;
        const char* expected;
    };
    const Case cases[] = {
        {"org.example.Player", "audio-player", "audio-player"},  // the sound client names one
        {"org.example.Player", "  ", "org.example.Player"},     // a Flatpak id; the first folder wins
        {"chatter", "", "chat-icon"},                           // the Exec binary, behind env and a path
        {"player", "", "org.example.Player"},
        {"qapp", "", "/opt/qapp.png"},                          // a quoted program with a space
        {"ghost", "", ""},                                      // only an action's Exec, not the entry's
        {"chat", "", ""},                                       // a file name is not a program
        {"nothing", "", ""},
        {"../applications/org.example.Player", "", ""},         // an id never walks folders
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ApplicationIcons::lookupName(QString::fromUtf8(c.id), QString::fromUtf8(c.iconName), {first, second}),
                  QString::fromUtf8(c.expected))
            << c.id;
    }
}

TEST_F(ApplicationIconsTest, AnAbsoluteIconFileIsDrawnAtTheAskedSideAndAMissingOneIsNot) {
    const QString png = folder.filePath(QStringLiteral("icon.png"));
    QImage picture(64, 32, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(png));
    const auto drawn = ApplicationIcons::image(png, 16);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->size(), QSize(16, 8));
    EXPECT_FALSE(ApplicationIcons::image(folder.filePath(QStringLiteral("none.png")), 16));
    EXPECT_FALSE(ApplicationIcons::image(QString(), 16));
}

} // namespace
} // namespace sorvel::platform
