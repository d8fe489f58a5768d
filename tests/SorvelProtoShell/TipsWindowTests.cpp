// Hover tips in the real window on a private X server: what a click on a control opens is never
// left under that control's tip.

#include "WholeAppFixture.h"

#include <QJsonObject>

namespace sorvel::test {
namespace {

using namespace std::chrono_literals;

// Fault mended: a tip went only when the hover ended, so a click that opened the notices, the
// search or the memory's explanation left the clicked control's tip drawn above them for as long
// as the pointer rested there (and over a panel that takes the hover, after it had moved on).
// The press puts the tip away; it comes back only when the pointer leaves and returns.
TEST_F(WholeAppTest, AClickPutsAwayTheTipOfItsControl) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("nav.notices")); }, 10s));

    struct Case {
        QString control;
        QString bubble;
        QString opened;
    };
    const Case cases[] = {
        {QStringLiteral("nav.notices"), QStringLiteral("nav.notices.tip.bubble"), QStringLiteral("popoverLayer")},
        {QStringLiteral("nav.search"), QStringLiteral("nav.search.tip.bubble"), QString()},
    };
    for (const Case& c : cases) {
        driver.hoverAt({600, 400});
        driver.hover(c.control);
        ASSERT_TRUE(waitUntil([&] { return driver.isShown(c.bubble); }, 5s)) << c.control.toStdString();
        driver.click(c.control);
        if (!c.opened.isEmpty())
            EXPECT_TRUE(waitUntil([&] { return driver.isShown(c.opened); }, 5s)) << c.control.toStdString();
        EXPECT_TRUE(waitUntil([&] { return !driver.isShown(c.bubble); }, 2s))
            << c.control.toStdString() << ": the tip stays over what the click opened";
        // The pointer rests where it was: the tip keeps away.
        spin(600ms);
        EXPECT_FALSE(driver.isShown(c.bubble)) << c.control.toStdString();
        driver.key(QStringLiteral("Escape"));
        spin(300ms);
        // Away and back, it shows again.
        driver.hoverAt({600, 400});
        driver.hover(c.control);
        EXPECT_TRUE(waitUntil([&] { return driver.isShown(c.bubble); }, 5s)) << c.control.toStdString();
    }
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

// Fault mended: the voice library, opened by the home page's «Спикеры», lies over the page but
// left the hover to the controls under it, so the pointer resting on the library after any move
// brought back the tip of «Спикеры» («Определяю спикеров по голосу») over it. A page laid over
// another takes the hover: no tip of what it covers shows on it.
TEST_F(WholeAppTest, APageLaidOverTheHomePageShowsNoTipOfWhatItCovers) {
    ChildProcess app(installCopy(), {}, environment());
    app.start();
    AppDriver driver(socket);
    ASSERT_TRUE(driver.signIn(QStringLiteral("anna@example.ru"), QStringLiteral("correct-horse")))
        << journal().join('\n').toStdString();
    const QString control = QStringLiteral("addScreen.action.8");
    const QString bubble = control + QStringLiteral(".tip.bubble");
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(control); }, 10s));
    driver.hover(control);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(bubble); }, 5s));
    driver.click(control);
    ASSERT_TRUE(waitUntil([&] { return driver.isShown(QStringLiteral("voicesScreen")); }, 5s));
    EXPECT_TRUE(waitUntil([&] { return !driver.isShown(bubble); }, 2s));

    // The pointer moves on over the library and comes to rest where «Спикеры» lies beneath it.
    const QJsonObject place = driver.find(control);
    const QPoint centre(place[QStringLiteral("x")].toInt() + place[QStringLiteral("width")].toInt() / 2,
                        place[QStringLiteral("y")].toInt() + place[QStringLiteral("height")].toInt() / 2);
    driver.hoverAt(centre + QPoint(0, 80));
    driver.hoverAt(centre);
    spin(1000ms);
    EXPECT_FALSE(driver.isShown(bubble)) << "the tip of a control under the library";
    driver.quit();
    ASSERT_TRUE(app.process().waitForFinished(20000));
}

} // namespace
} // namespace sorvel::test
