#pragma once

#include "ServerDoubles/MeetingsServerDouble.h"
#include "SorvelMeetings/Recording/MeetingRecordingStoreObject.h"
#include "SorvelMeetings/Views/MeetingListStoreObject.h"
#include "support/LoopbackHttpServer.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

namespace sorvel::meetings {

// The meetings views' world for a test: the meetings double on a loopback server behind a bearer
// check, the list store with the application's own clients against it, a save chooser that
// answers a file in a folder of the test's, and a recording store whose drafts go to the same
// server while its recorder and transcriber are closures.
class MeetingsViewsWorld : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvel::meetings::MeetingListStoreObject* listStore READ listStore NOTIFY restarted)
    Q_PROPERTY(sorvel::meetings::MeetingRecordingStoreObject* recordingStore READ recordingStore NOTIFY restarted)
public:
    MeetingsViewsWorld();
    ~MeetingsViewsWorld() override;

    [[nodiscard]] MeetingListStoreObject* listStore() const { return m_object.get(); }
    [[nodiscard]] MeetingRecordingStoreObject* recordingStore() const { return m_recordingObject.get(); }

    // A fresh server state (the fixture meetings), no local recordings, and a fresh store over it.
    Q_INVOKABLE void restart();
    // "METHOD /path" of every request since the restart.
    Q_INVOKABLE [[nodiscard]] QStringList requests() const;
    // Every DELETE (or finalize, list load, PATCH) answers this status with the server's error envelope; 0 stops.
    Q_INVOKABLE void failDeletes(int status) { m_failDeletes = status; }
    Q_INVOKABLE void failFinalize(int status) { m_failFinalize = status; }
    Q_INVOKABLE void failList(int status) { m_failList = status; }
    Q_INVOKABLE void failPatches(int status) { m_failPatches = status; }
    // Holds finalize answers until released, so the running state can be seen.
    Q_INVOKABLE void holdFinalize(bool hold) { m_holdFinalize = hold; }
    // The file the last export chose, and what is in it.
    Q_INVOKABLE [[nodiscard]] QString exportedFile() const { return m_exported; }
    Q_INVOKABLE [[nodiscard]] QString readExported() const;
    // A stopped recording whose mixed track is a 40-second tone, known to the audio locator as
    // the import's; the window's player then finds it for that meeting.
    Q_INVOKABLE void giveRecording(const QString& importID) const;
    // The server's copy of a meeting takes this status word.
    Q_INVOKABLE void setMeetingStatus(const QString& id, const QString& status);

    // The recording store: its source gate ("allowed", "blocked", "loading" or "unavailable"),
    // the notice it shows, the title of the next recording, a run started and stopped, and a
    // transcription held until released (it then fails: there is no speech model here).
    Q_INVOKABLE void setRecordingGate(const QString& gate);
    Q_INVOKABLE [[nodiscard]] QString recordingNotice() const;
    Q_INVOKABLE void setRecordingTitle(const QString& title);
    Q_INVOKABLE [[nodiscard]] QString recordingTitle() const;
    Q_INVOKABLE [[nodiscard]] QString recordingStatus() const;
    Q_INVOKABLE void startRecording();
    Q_INVOKABLE void stopRecording();
    Q_INVOKABLE void holdTranscription(bool hold) { m_holdTranscription = hold; }
    // How often the record view asked for the speech model's readiness.
    Q_INVOKABLE [[nodiscard]] int readinessLoads() const { return m_readinessLoads; }
    Q_INVOKABLE [[nodiscard]] QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString& text) const;

Q_SIGNALS:
    void restarted();

private:
    test::HttpResponse answer(const test::HttpRequest& request);

    QTemporaryDir m_folder;
    test::LoopbackHttpServer m_server;
    doubles::MeetingsServerDouble m_meetings;
    std::unique_ptr<MeetingListStore> m_store;
    std::unique_ptr<MeetingListStoreObject> m_object;
    std::unique_ptr<MeetingRecordingStore> m_recording;
    std::unique_ptr<MeetingRecordingStoreObject> m_recordingObject;
    bool m_holdTranscription = false;
    int m_readinessLoads = 0;
    std::atomic<int> m_failDeletes = 0;
    std::atomic<int> m_failFinalize = 0;
    std::atomic<int> m_failList = 0;
    std::atomic<int> m_failPatches = 0;
    std::atomic<bool> m_holdFinalize = false;
    int m_requestBase = 0;
    QString m_exported;
};

} // namespace sorvel::meetings
