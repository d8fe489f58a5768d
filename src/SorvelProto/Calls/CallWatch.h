#pragma once

#include "Services/CallLog.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QStringDecoder>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>

class QFile;

namespace sorvel::proto {

// Follows the conference client's signaling log for the length of one recording, from the log's
// end at the start to the stop, and keeps the call's speech spans and names in a call file named
// after the recording session. Main thread only, which keeps its steps one at a time.
class CallWatch : public QObject {
    Q_OBJECT

public:
    static constexpr int readEveryMs = 700;

    explicit CallWatch(QObject* parent = nullptr);
    ~CallWatch() override;
    static CallWatch& shared();

    // Starts a watch, ending a running one first; without a signaling log no watch runs.
    QCoro::Task<> begin(QDateTime at);
    // The recording's spans and names; none without a watch or without a span.
    QCoro::Task<std::optional<CallLog::Talk>> end(QDateTime at);
    // Writes the session's call file: {"names":{…},"spans":[{"who","from","to"}]}, seconds after
    // the watch's start.
    QCoro::Task<> keep(CallLog::Talk talk, QString session);

    // The call file read back with absolute times; none when missing, malformed or without spans.
    static std::optional<CallLog::Talk> kept(const QString& session, const QDateTime& start);
    // SORVEL_CALLS_PATH, else "proto-calls" of the data folder.
    static QString folder();
    // The session's call file; none for a session id that is no plain file name.
    static std::optional<QString> fileURL(const QString& session);

    // One read of what was appended.
    void sip();
    [[nodiscard]] bool running() const { return m_handle != nullptr; }

private:
    void swallow(const QString& line);
    void stop();

    std::unique_ptr<QFile> m_handle;
    QTimer m_timer;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_rest;
    std::map<QString, QDateTime> m_since;
    CallLog::Talk m_talk;
    std::optional<QDateTime> m_startedAt;
};

} // namespace sorvel::proto
