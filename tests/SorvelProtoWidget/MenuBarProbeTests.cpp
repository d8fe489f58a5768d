// The tray probe on a manual clock: what it tells the widget at its start, its five fields, the
// record rewritten whole every second without a line feed after the last line, and the widget
// turned off once at the 600th tick, after which no tick comes.

#include "../SorvelProto/JournalFiles.h"
#include "../SorvelProtoShell/ShellFixture.h"
#include "Widget/MenuBarProbe.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace sorvel::test {
namespace {

class MenuBarProbeTest : public ShellTest {
protected:
    MenuBarProbe::World world() {
        MenuBarProbe::World made;
        made.gap = [this] { return gap; };
        made.trayAvailable = [this] { return tray; };
        made.menuBarHidden = [this] { return !tray; };
        made.form = [this] { return form; };
        made.showStatus = [this] {
            calls.append(QStringLiteral("status"));
            form = QStringLiteral("В строке меню");
        };
        made.startMenuBarWatch = [this] { calls.append(QStringLiteral("watch")); };
        made.turnOff = [this] {
            calls.append(QStringLiteral("off"));
            form = QStringLiteral("нет");
        };
        made.clock = manual.clock();
        return made;
    }
    // A second on the manual clock, and the probe's wait resumes (its resumption is queued).
    void second() {
        manual.advance(std::chrono::seconds(1));
        for (int round = 0; round < 3; ++round)
            QCoreApplication::processEvents();
    }
    [[nodiscard]] QString record() const { return QString::fromUtf8(readBytes(path)); }

    const QString path = home.path() + QStringLiteral("/probe.txt");
    int gap = 27;
    bool tray = true;
    QString form;
    QStringList calls;
};

TEST_F(MenuBarProbeTest, EachSecondAddsALineAndTheWholeRecordIsRewritten) {
    MenuBarProbe* probe = MenuBarProbe::run(path, world());
    EXPECT_EQ(calls, (QStringList{QStringLiteral("status"), QStringLiteral("watch")}))
        << "the widget goes into the tray and follows it";
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing is written before the first second";

    second();
    EXPECT_EQ(record(), "1 · 27 · true · false · В строке меню");
    tray = false;
    gap = 0;
    form = QStringLiteral("Плавающий");
    second();
    EXPECT_EQ(record(), "1 · 27 · true · false · В строке меню\n2 · 0 · false · true · Плавающий");
    EXPECT_EQ(probe->tick(), 2);
    // The file is replaced, not written over in place: no temporary file is left beside it.
    EXPECT_EQ(QDir(home.path()).entryList({QStringLiteral("probe.txt*")}, QDir::Files),
              QStringList{QStringLiteral("probe.txt")});
}

TEST_F(MenuBarProbeTest, AFileThatCannotBeWrittenIsTriedAgainAtTheNextTick) {
    const QString folder = home.path() + QStringLiteral("/later");
    const QString inside = folder + QStringLiteral("/probe.txt");
    MenuBarProbe::run(inside, world());
    second();
    EXPECT_FALSE(QFileInfo::exists(inside));
    ASSERT_TRUE(QDir().mkpath(folder));
    second();
    EXPECT_EQ(QString::fromUtf8(readBytes(inside)).split('\n').size(), 2) << "the lines are all kept";
}

TEST_F(MenuBarProbeTest, AtTheSixHundredthTickTheWidgetGoesOffOnceAndTheProbeEnds) {
    MenuBarProbe* probe = MenuBarProbe::run(path, world());
    for (int at = 0; at < 599; ++at)
        second();
    EXPECT_FALSE(calls.contains(QStringLiteral("off")));
    second();
    EXPECT_EQ(calls.count(QStringLiteral("off")), 1);
    EXPECT_TRUE(probe->finished());
    EXPECT_EQ(manual.pendingSleeps(), 0) << "no further tick is waited for";

    // Whatever the user does afterwards stays: the probe neither ticks nor turns the widget off.
    form = QStringLiteral("Плавающий");
    for (int at = 0; at < 5; ++at)
        second();
    EXPECT_EQ(calls.count(QStringLiteral("off")), 1);
    const QStringList lines = record().split('\n');
    EXPECT_EQ(lines.size(), 600);
    EXPECT_EQ(lines.last(), "600 · 27 · true · false · В строке меню") << "the line is taken before the widget goes off";
    EXPECT_FALSE(record().endsWith('\n'));
}

} // namespace
} // namespace sorvel::test
