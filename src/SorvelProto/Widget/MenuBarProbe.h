#pragma once

#include "SorvelStorage/Clock.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace sorvel::proto {

// A diagnostic of the widget's tray form, run when "SORVEL_BAR_PROBE" names an output file:
// the widget goes into the tray and, once a second for ten minutes, a line records the tick, the
// first screen's gap at its top, whether a tray is there, whether the controller counts the tray
// as hidden and the widget's form; the whole record is rewritten atomically every second. At the
// 600th tick the widget is turned off once and the probe ends.
class MenuBarProbe : public QObject {
    Q_OBJECT
public:
    // What one probe reads, and what it tells the widget; live() reads the real ones.
    struct World {
        std::function<int()> gap;
        std::function<bool()> trayAvailable;
        std::function<bool()> menuBarHidden;
        std::function<QString()> form;
        std::function<void()> showStatus;
        std::function<void()> startMenuBarWatch;
        std::function<void()> turnOff;
        Clock clock;

        static World live();
    };

    static constexpr int lastTick = 600;

    // Starts the probe; returns at once.
    static MenuBarProbe* run(const QString& path, World world = World::live());

    [[nodiscard]] int tick() const { return m_tick; }
    [[nodiscard]] bool finished() const { return m_finished; }
    // One line of the record: "tick · gap · true|false · true|false · form".
    static QString line(int tick, int gap, bool tray, bool hidden, const QString& form);

private:
    MenuBarProbe(QString path, World world);
    void probe();

    QString m_path;
    World m_world;
    int m_tick = 0;
    bool m_finished = false;
    QStringList m_lines;
};

} // namespace sorvel::proto
