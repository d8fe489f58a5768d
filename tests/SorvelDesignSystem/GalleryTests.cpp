#include "support/BuildTree.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sorvel::design {
namespace {

// The gallery loads every control, icon and intro frame; one QML warning fails it.
TEST(Gallery, RendersEveryPageWithoutWarnings) {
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

} // namespace
} // namespace sorvel::design
