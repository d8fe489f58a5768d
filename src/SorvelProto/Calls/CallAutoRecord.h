#pragma once

#include "SorvelStorage/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace sorvel::proto {

// Watches for calls of the conference application and turns them into recordings: a call that
// begins while nothing records raises the widget with an offer, and with automatic recording on
// the recording starts after a five-second countdown; a recording it started stops 300 seconds
// after the call's sound is gone. Main thread only.
class CallAutoRecord : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool offering READ offering NOTIFY offeringChanged)
    // Seconds left of the countdown, 5 down to 1; 0 when none runs.
    Q_PROPERTY(int left READ left NOTIFY leftChanged)
    // The preference "sorvel.proto.call.autorecord" (true unless stored false).
    Q_PROPERTY(bool autoRecord READ autoRecord WRITE setAutoRecord NOTIFY autoRecordChanged)

public:
    static constexpr int countdownSeconds = 5;
    static constexpr int graceSeconds = 300;
    static inline const QString preferenceKey = QStringLiteral("sorvel.proto.call.autorecord");

    // What the detector does to the rest of the application.
    struct World {
        // AudioProcesses.busy of the conference application.
        std::function<bool()> busy;
        std::function<bool()> isRecording;
        // CallRecording.start(): a call recording of microphone and all system sound.
        std::function<void()> startCallRecording;
        std::function<void()> stopRecording;
        std::function<void(const QString&)> showNotice;
        std::function<void()> restoreWidget;
        std::function<void()> raiseWidget;
        std::function<void()> lowerWidget;
        std::function<void()> tapSound;
        // Agent.callDetected(): the assistant watches the call for known people.
        std::function<void()> callDetected;

        static World live();
    };

    CallAutoRecord(World world, Clock clock, QObject* parent = nullptr);
    ~CallAutoRecord() override;

    static CallAutoRecord& shared();
    static CallAutoRecord* create(QQmlEngine*, QJSEngine*);

    [[nodiscard]] bool offering() const { return m_offering; }
    [[nodiscard]] int left() const { return m_left; }
    [[nodiscard]] bool autoRecord() const { return m_auto; }
    void setAutoRecord(bool on);
    [[nodiscard]] bool mine() const { return m_mine; }

    // One tick of the watch.
    void look();
    // Records the offered call now.
    Q_INVOKABLE void accept();
    // Withdraws the offer.
    Q_INVOKABLE void close();
    // The offer panel's close button: journalled as the person's choice, then withdrawn.
    Q_INVOKABLE void decline();
    // The running recording is a call recording, which the detector stops after the call.
    void markMine();

Q_SIGNALS:
    void offeringChanged();
    void leftChanged();
    void autoRecordChanged();

private:
    void offer();
    void finishIfGone();
    void cancelCountdown();
    void setLeft(int left);
    void setOffering(bool offering);
    QCoro::Task<> countdown(std::shared_ptr<bool> cancelled);

    World m_world;
    Clock m_clock;
    bool m_offering = false;
    int m_left = 0;
    bool m_auto = true;
    // Set to cancel the running countdown.
    std::shared_ptr<bool> m_countdown;
    bool m_wasInCall = false;
    bool m_asked = false;
    bool m_mine = false;
    std::optional<QDateTime> m_goneSince;
};

} // namespace sorvel::proto
