#include "support/BuildTree.h"
#include "support/TestHome.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

// The gallery loads every control, icon and intro frame; one QML warning fails it.
TEST(Gallery, RendersEveryPageWithoutWarnings) {
    // The gallery's sound client keeps its runtime folder in the home's, which goes with the test.
    const test::TestHome home;
    QTemporaryDir output;
    QProcess gallery;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    gallery.setProcessEnvironment(environment);
    gallery.start(test::binaryPath("SorvelGallery"), {output.path()});
    ASSERT_TRUE(gallery.waitForFinished(120'000));
    const QString errors = QString::fromLocal8Bit(gallery.readAllStandardError());
    EXPECT_EQ(gallery.exitCode(), 0) << errors.toStdString();
    for (const QString& line : errors.split(u'\n')) {
        EXPECT_FALSE(line.contains("qrc:") || line.contains("file:") ||
                     line.contains("qml", Qt::CaseInsensitive))
            << line.toStdString();
    }

    const QStringList pages = QDir(output.path()).entryList({"*.png"});
    for (const char* expected : {"design-controls.png", "proto-controls.png", "icons.png", "symbols.png",
                                 "intro-0.00.png", "intro-2.10.png", "placeholder-panel.png"})
        EXPECT_TRUE(pages.contains(expected)) << expected;
    for (const QString& page : pages) {
        const QImage image(output.filePath(page));
        ASSERT_FALSE(image.isNull()) << page.toStdString();
        // Something was drawn: the page is not a single colour.
        const QRgb first = image.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < image.height() && !varied; y += 3)
            for (int x = 0; x < image.width() && !varied; x += 3)
                varied = image.pixel(x, y) != first;
        EXPECT_TRUE(varied) << page.toStdString();
    }
}

// The page mode keeps one page on screen for a person (the recording page here) until it is
// ended, then leaves cleanly; a page it does not have is named with the ones it has.
TEST(Gallery, ThePageModeShowsOnePageUntilItIsEnded) {
    const test::TestHome home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");

    QProcess unknown;
    unknown.setProcessEnvironment(environment);
    unknown.start(test::binaryPath("SorvelGallery"), {"--page", "nowhere"});
    ASSERT_TRUE(unknown.waitForFinished(60'000));
    EXPECT_EQ(unknown.exitCode(), 2);
    const QString refusal = QString::fromLocal8Bit(unknown.readAllStandardError());
    EXPECT_TRUE(refusal.contains("no page \"nowhere\"") && refusal.contains("meetingsRecording"))
        << refusal.toStdString();

    QProcess gallery;
    gallery.setProcessEnvironment(environment);
    gallery.start(test::binaryPath("SorvelGallery"), {"--page", "meetingsRecording"});
    QString shown;
    while (!shown.contains('\n') && gallery.waitForReadyRead(60'000))
        shown += QString::fromLocal8Bit(gallery.readAllStandardOutput());
    EXPECT_EQ(shown, "showing meetingsRecording\n");
    // Still showing it a moment later: the page mode waits for its person.
    EXPECT_FALSE(gallery.waitForFinished(1000));
    gallery.terminate();
    ASSERT_TRUE(gallery.waitForFinished(30'000));
    EXPECT_EQ(gallery.exitStatus(), QProcess::NormalExit);
    const QString errors = QString::fromLocal8Bit(gallery.readAllStandardError());
    EXPECT_EQ(gallery.exitCode(), 0) << errors.toStdString();
    EXPECT_FALSE(errors.contains("qrc:") || errors.contains("qml", Qt::CaseInsensitive)) << errors.toStdString();
}

} // namespace
} // namespace sorvel::design
