#pragma once

#include "ServerDoubles/MeetingsServerDouble.h"
#include "SorvelMeetings/Views/MeetingListStoreObject.h"
#include "support/LoopbackHttpServer.h"

#include <QObject>
#include <QTemporaryDir>
#include <memory>

namespace sorvel::meetings {

// The meetings views' world for a test: the meetings double on a loopback server behind a bearer
// check, the list store with the application's own clients against it, and a save chooser that
// answers a file in a folder of the test's.
class MeetingsViewsWorld : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvel::meetings::MeetingListStoreObject* listStore READ listStore NOTIFY restarted)
public:
    MeetingsViewsWorld();
    ~MeetingsViewsWorld() override;

    [[nodiscard]] MeetingListStoreObject* listStore() const { return m_object.get(); }

    // A fresh server state (the fixture meetings) and a fresh store over it.
    Q_INVOKABLE void restart();
    // "METHOD /path" of every request since the restart.
    Q_INVOKABLE [[nodiscard]] QStringList requests() const;
    // Every DELETE (or finalize, or list load) answers this status with the server's error envelope; 0 stops.
    Q_INVOKABLE void failDeletes(int status) { m_failDeletes = status; }
    Q_INVOKABLE void failFinalize(int status) { m_failFinalize = status; }
    Q_INVOKABLE void failList(int status) { m_failList = status; }
    // Holds finalize answers until released, so the running state can be seen.
    Q_INVOKABLE void holdFinalize(bool hold) { m_holdFinalize = hold; }
    // The file the last export chose, and what is in it.
    Q_INVOKABLE [[nodiscard]] QString exportedFile() const { return m_exported; }
    Q_INVOKABLE [[nodiscard]] QString readExported() const;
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
    std::atomic<int> m_failDeletes = 0;
    std::atomic<int> m_failFinalize = 0;
    std::atomic<int> m_failList = 0;
    std::atomic<bool> m_holdFinalize = false;
    int m_requestBase = 0;
    QString m_exported;
};

} // namespace sorvel::meetings
