#pragma once

#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"
#include "SorvelWhisper/WhisperRuntimePreparation.h"
#include "support/ChildProcess.h"
#include "support/PulseAudioFixture.h"

#include <QObject>
#include <QTemporaryDir>
#include <QVariantMap>
#include <memory>

namespace sorvel::meetings {

// The record region's world: a recording store over the real recorder and the real list of the
// sound server's clients on the private PulseAudio daemon, a speech model whose preparation the
// test steps by hand, and a helper playing a tone under an application id whose desktop entry
// and icon lie in the test's data folder. The server refuses the draft, so a stopped run fails
// at that step.
class RecordRegionWorld : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvel::meetings::MeetingRecordingStoreObject* store READ store NOTIFY restarted)
public:
    explicit RecordRegionWorld(test::PulseAudioFixture& pulse);
    ~RecordRegionWorld() override;

    // The helper's application id and the name its client gives.
    static constexpr const char* helperID = "org.sorvel.TestTone";
    static constexpr const char* helperName = "Тестовый тон";
    // Lays the helper's desktop entry and icon theme under the folder and points the icon
    // lookup at it; before the first icon is drawn.
    static void installHelperIcon(const QString& dataFolder);

    [[nodiscard]] MeetingRecordingStoreObject* store() const { return m_object.get(); }

    // A fresh idle store; its model reads ready, or missing until prepared.
    Q_INVOKABLE void restart(bool modelReady);
    // Returns once the helper's stream plays on the server.
    Q_INVOKABLE void playHelper();
    Q_INVOKABLE void stopHelper() {
        m_helper.reset();
        m_idleClient.reset();
    }
    // A client of the sound server that plays nothing (pactl waiting for events); returns once
    // the server lists it.
    Q_INVOKABLE void connectIdleClient();
    // The store's sources: {includesMicrophone, systemAudio ("none", "everything", "application"),
    // bundleIdentifier}.
    Q_INVOKABLE [[nodiscard]] QVariantMap audioSources() const;
    Q_INVOKABLE [[nodiscard]] QString status() const;
    // What the compact widget would send.
    Q_INVOKABLE void pause();
    // One readiness of the running preparation: "downloading" or "loading" with a fraction, or
    // "ready", which ends it.
    Q_INVOKABLE void preparation(const QString& state, double fraction = -1);

Q_SIGNALS:
    void restarted();

private:
    test::PulseAudioFixture& m_pulse;
    QTemporaryDir m_folder;
    QString m_tone;
    bool m_modelReady = true;
    std::shared_ptr<whisper::WhisperRuntimePreparationStream::Channel> m_channel;
    std::unique_ptr<test::ChildProcess> m_helper;
    std::unique_ptr<test::ChildProcess> m_idleClient;
    std::unique_ptr<MeetingRecordingStore> m_store;
    std::unique_ptr<MeetingRecordingStoreObject> m_object;
};

} // namespace sorvel::meetings
