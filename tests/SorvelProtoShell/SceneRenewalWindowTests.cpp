// The main window's renderer renewed under a person's eyes: the real executable on its private X
// server, drawing through the default backend. A renewal happens once a page has arrived, and the
// window shows the same picture after it as before, to the pixel.

#include "SignedInAppFixture.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

class SceneRenewalWindowTest : public SignedInAppTest {
protected:
    int renewals() {
        return driver->property(QStringLiteral("SceneRenewal"), QStringLiteral("renewals")).toInt();
    }

    // The window's picture once two grabs in a row agree: a page still sliding in, or a caret's
    // blink, is waited out. The pointer rests on the sidebar's empty stretch, so no row shows its
    // hover.
    QImage steadyPicture() {
        driver->hoverAt(QPoint(80, 500));
        QImage last;
        for (int i = 0; i < 40; ++i) {
            const QString path = m_pictures.filePath(QStringLiteral("grab-%1.png").arg(m_grabs++));
            driver->grab(path);
            QImage image(path);
            if (!last.isNull() && image == last) return image;
            last = image;
            spin(std::chrono::milliseconds(250));
        }
        return {};
    }

    QTemporaryDir m_pictures;
    int m_grabs = 0;
};

TEST_F(SceneRenewalWindowTest, APageThatArrivedIsFollowedByARenewalThatKeepsThePicture) {
    ASSERT_TRUE(press(QStringLiteral("nav.recordings")));
    ASSERT_TRUE(shows(QStringLiteral("lane.list")));
    // The first page after the start renews at once; the interval counts from there.
    ASSERT_TRUE(waitUntil([&] { return renewals() >= 1; }, std::chrono::seconds(15)))
        << journal().join('\n').toStdString();
    const QImage before = steadyPicture();
    ASSERT_FALSE(before.isNull());
    const int done = renewals();
    ASSERT_TRUE(driver->invoke(QStringLiteral("SceneRenewal"), QStringLiteral("renewNow")).toBool());
    ASSERT_TRUE(waitUntil([&] { return renewals() > done; }, std::chrono::seconds(15)));
    const QImage after = steadyPicture();
    EXPECT_EQ(after, before) << "the renewed renderer drew another picture";
    EXPECT_GE(driver->property(QStringLiteral("SceneRenewal"), QStringLiteral("lastFrameMs")).toInt(), 0);
}

} // namespace
} // namespace sorvel::test
