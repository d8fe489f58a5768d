/*
 * Samples the state of the tray and the menu bar at a steady pace and keeps the growing record on
 * disk. run() shows the tray form, starts the menu bar watch and detaches a loop that sleeps, then
 * calls probe(), until the probe is finished or gone. Everything read or ordered goes through the
 * functions of World, so another set can stand in for live().
 */
#include "Widget/MenuBarProbe.h"

#include "SorvelStorage/Async/Detach.h"
#include "Widget/WidgetController.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSaveFile>

namespace sorvel::proto {

namespace {

// The arguments are taken by value because they must live in the coroutine's frame. The probe can
// be deleted during the sleep, hence the second check before it is used.
QCoro::Task<> menuBarProbeLoop(QPointer<MenuBarProbe> probe, Clock clock, std::function<void(MenuBarProbe&)> once) {
    while (probe && !probe->finished()) {
        auto waiting = clock.sleep(std::chrono::seconds(1));
        co_await waiting;
        if (!probe) co_return;
        once(*probe);
    }
}

} // namespace

MenuBarProbe::World MenuBarProbe::World::live() {
    World world;
    world.gap = [] {
        const QList<WidgetScreen> screens = WidgetScreens::live().all();
        if (screens.isEmpty()) return 0;
        // y up: the frame's top minus the visible frame's top is the bar's height.
        const WidgetScreen& first = screens.first();
        // With a frame from 0 to 900 and a visible frame from 0 to 875 the gap is 25. It is 0 when
        // nothing is reserved at the top.
        return int((first.frame.y() + first.frame.height()) - (first.visibleFrame.y() + first.visibleFrame.height()));
    };
    world.trayAvailable = [] { return WidgetController::trayAvailable(); };
    world.menuBarHidden = [] { return WidgetController::shared().menuBarHidden(); };
    world.form = [] {
        const QString form = WidgetController::shared().formName();
        return form.isEmpty() ? QStringLiteral("нет") : form;
    };
    // Passing false here and in turnOff keeps the user's stored choice of form unchanged.
    world.showStatus = [] { WidgetController::shared().show(WidgetForm::status, false); };
    world.startMenuBarWatch = [] { WidgetController::shared().startMenuBarWatch(); };
    world.turnOff = [] { WidgetController::shared().show(std::nullopt, false); };
    world.clock = Clock::monotonic();
    return world;
}

MenuBarProbe::MenuBarProbe(QString path, World world)
    : QObject(QCoreApplication::instance())
    , m_path(std::move(path))
    , m_world(std::move(world)) {}

MenuBarProbe* MenuBarProbe::run(const QString& path, World world) {
    auto* probe = new MenuBarProbe(path, std::move(world));
    probe->m_world.showStatus();
    probe->m_world.startMenuBarWatch();
    async::detach(menuBarProbeLoop(QPointer<MenuBarProbe>(probe), probe->m_world.clock,
                                   [](MenuBarProbe& running) { running.probe(); }),
                  QStringLiteral("строка меню: проба"), probe);
    return probe;
}

QString MenuBarProbe::line(int tick, int gap, bool tray, bool hidden, const QString& form) {
    const auto word = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return QStringList{QString::number(tick), QString::number(gap), word(tray), word(hidden), form}.join(
        QStringLiteral(" · "));
}

void MenuBarProbe::probe() {
    if (m_finished) return;
    ++m_tick;
    m_lines.append(line(m_tick, m_world.gap(), m_world.trayAvailable(), m_world.menuBarHidden(), m_world.form()));
    // A write that fails is tried again at the next tick.
    QSaveFile file(m_path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(m_lines.join(QLatin1Char('\n')).toUtf8());
        // commit() puts the new file in place of the old one only when the writing succeeded.
        // Since m_lines holds the whole record, a later success also brings the lines of ticks
        // whose write failed.
        file.commit();
    }
    if (m_tick >= lastTick) {
        m_world.turnOff();
        m_finished = true;
    }
}

} // namespace sorvel::proto
