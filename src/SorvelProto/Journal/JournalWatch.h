#pragma once

#include "SorvelRecorder/AudioDeviceInfo.h"
#include "SorvelRecorder/AudioDeviceWatch.h"

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>
#include <functional>
#include <optional>

namespace sorvel::proto {

// Journals what the computer itself did: sleep and wake, the screen going dark, the session
// going to the background, locks, and changes of the default audio devices.
namespace JournalWatch {

// Once per process; later calls do nothing.
void start();

} // namespace JournalWatch

// Receives the desktop's D-Bus signals and turns them into journal lines.
class SystemEventsListener : public QObject {
    Q_OBJECT
public:
    // The buses are parameters so tests can point at private ones.
    SystemEventsListener(QDBusConnection systemBus, QDBusConnection sessionBus, QObject* parent = nullptr);

private Q_SLOTS:
    void prepareForSleep(bool sleeping);
    void screenSaverActive(bool active);
    void sessionPropertiesChanged(const QString& interface, const QVariantMap& changed,
                                  const QStringList& invalidated);

private:
    void followSession(const QString& path);

    QDBusConnection m_system;
    QDBusConnection m_session;
};

// Journals the default audio devices at start and every change of them afterwards.
class AudioDeviceJournal {
public:
    // Blocking (it asks the sound server); called off the main thread.
    using Reader = std::function<std::optional<recorder::AudioDeviceInfo>()>;

    AudioDeviceJournal(Reader input = recorder::AudioDeviceInfo::defaultInput,
                       Reader output = recorder::AudioDeviceInfo::defaultOutput);
    // Reads both defaults and connects the watch off the calling thread, which never waits for the
    // sound server (a stopped one answers nothing for seconds); the line is written on the calling
    // thread, before any change line. The journal must outlive the task.
    QCoro::Task<> start();
    // What a change writes; runs on the watch's queue, one change at a time.
    void handle(recorder::AudioDeviceWatch::Change change);

private:
    Reader m_input;
    Reader m_output;
    std::optional<recorder::AudioDeviceInfo> m_lastInput;
    std::optional<recorder::AudioDeviceInfo> m_lastOutput;
    recorder::AudioDeviceWatch m_watch;
};

} // namespace sorvel::proto
