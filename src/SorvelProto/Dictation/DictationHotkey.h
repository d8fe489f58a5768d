#pragma once

#include "Dictation/HotCombo.h"
#include "SorvelWhisper/DictationSessionID.h"

#include <QJSEngine>
#include <QObject>
#include <QQmlEngine>
#include <QTimer>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <functional>
#include <optional>

namespace sorvel::platform {
class KeyMonitor;
}

namespace sorvel::proto {

class Dictation;
class SystemHotkey;

// One keyboard event as the dictation key reads it: the Mac key code and the Mac modifier flags
// held. What the key writes is asked for only while a new combination is being captured.
struct DictationKeyEvent {
    enum class Type { keyDown, flagsChanged };
    Type type = Type::keyDown;
    std::uint16_t keyCode = 0;
    std::uint32_t flags = 0;
    std::function<QString()> characters;
};

// Show, hide and linger of the dictation pill.
struct DictationWidgetPresentationClient {
    std::function<void()> show;
    std::function<void()> hide;
    std::function<void()> linger;

    static DictationWidgetPresentationClient live();
};

// The dictation key: push-to-talk on the dictation combination anywhere on the screen. A press
// starts a dictation, the release finishes it, a tap under 0.3 s or any other key typed meanwhile
// cancels it; the pill shows 0.3 s into a press. Behind the closed app lock a press starts nothing
// (a dictation already running goes on). Also captures a new combination while asked to,
// and keeps it in the defaults. On X11 the keyboard is the raw XInput2 view of every application
// and a combination with an ordinary key is the system hot key; a Wayland session gives neither,
// and only our own window's keys are seen. Main thread.
class DictationHotkey : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool recording READ recording WRITE setRecording NOTIFY recordingChanged)
    Q_PROPERTY(QString label READ label NOTIFY comboChanged)

public:
    using Uptime = std::function<double()>;

    static DictationHotkey& shared();
    static DictationHotkey* create(QQmlEngine*, QJSEngine*);

    // The hot key and the display are the shared ones unless given (tests name their own server).
    DictationHotkey(Dictation& dictation, DictationWidgetPresentationClient widget, Uptime uptime = {},
                    SystemHotkey* hotkey = nullptr, QString displayName = {}, QObject* parent = nullptr);
    ~DictationHotkey() override;

    void install();
    [[nodiscard]] bool listeningEverywhere() const;

    [[nodiscard]] const HotCombo& combo() const { return m_combo; }
    void setCombo(const HotCombo& combo);
    [[nodiscard]] QString label() const { return m_combo.label(); }
    [[nodiscard]] bool recording() const { return m_recording; }
    void setRecording(bool recording);

    void handle(const DictationKeyEvent& event);

signals:
    void recordingChanged();
    void comboChanged();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void registerWithSystem();
    void begin();
    void end(std::optional<whisper::DictationSessionID> expected);
    void cancel();
    void capture(const DictationKeyEvent& event);
    void confirm();
    [[nodiscard]] bool engaged() const;

    Dictation& m_dictation;
    DictationWidgetPresentationClient m_widget;
    Uptime m_uptime;
    SystemHotkey* m_hotkey;
    QString m_displayName;
    HotCombo m_combo;
    bool m_recording = false;
    std::uint32_t m_pending = 0;
    std::optional<std::uint16_t> m_pendingSide;
    platform::KeyMonitor* m_monitor = nullptr;
    bool m_installed = false;
    bool m_localFilter = false;
    // Modifier keys held in our own windows, for the local filter: Mac code → flag.
    std::uint32_t m_localFlags = 0;
    std::optional<double> m_heldSince;
    // A press behind the closed lock was said; the next press with the lock open clears it.
    bool m_lockSaid = false;
    QTimer m_waiting;
};

} // namespace sorvel::proto
