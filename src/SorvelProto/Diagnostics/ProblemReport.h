#pragma once

#include "SorvelAPI/DiagnosticsUploader.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QStringList>
#include <memory>

namespace sorvel::proto {

// The user's report that something went wrong: the description goes to the server as a
// diagnostics event with a short report number, with the time and kind of the action journal's
// last lines, through the upload queue and the uploader. Main thread only.
class ProblemReport : public QObject {
    Q_OBJECT
    // Whether the card is shown; the support panel opens it, the card and the shell close it.
    Q_PROPERTY(bool open READ open WRITE setOpen NOTIFY openChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool sending READ sending NOTIFY sendingChanged)
    // The outcome shown under the editor; empty when there is none.
    Q_PROPERTY(QString result READ result WRITE setResult NOTIFY resultChanged)

public:
    enum class Delivery { confirmed, rejectedByPrivacy, queueUnavailable, notConfirmed };

    static constexpr int journalLineCount = 200;
    static constexpr int messageLimit = 2000;

    static ProblemReport& shared();

    [[nodiscard]] bool open() const { return m_open; }
    void setOpen(bool open);
    [[nodiscard]] const QString& text() const { return m_text; }
    void setText(const QString& text);
    [[nodiscard]] bool sending() const { return m_sending; }
    [[nodiscard]] const QString& result() const { return m_result; }
    void setResult(const QString& result);
    // The card opened anew: the last report's outcome cleared first.
    void openFresh();

    // Sends the current text; a send while one is under way does nothing.
    Q_INVOKABLE void send();

    // Queues the description and the journal lines' public forms, flushes, and says whether the
    // server confirmed the report number. Nothing is queued when the description is not public.
    static QCoro::Task<Delivery> deliver(QString description, QStringList journal, QString reportID,
                                         std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                                         std::shared_ptr<api::DiagnosticsUploader> uploader);
    // The last 200 non-empty lines of the action journal.
    static QStringList journalTail();

    // Made on first use over the application's queue, consent, diagnostics and server client,
    // and kept for the process: its 404 latch outlives every report.
    const std::shared_ptr<api::DiagnosticsUploader>& uploader();
    // Forgets the uploader, made again at the next report over the queue and client of then. For
    // tests, whose shared report outlives each of them while each has a home and server of its own.
    void reopen();

Q_SIGNALS:
    void openChanged();
    void textChanged();
    void sendingChanged();
    void resultChanged();

private:
    ProblemReport() = default;

    QCoro::Task<> run(QString description, QString reportID);
    void apply(Delivery delivery, const QString& reportID, qsizetype tailLines);
    void setSending(bool sending);

    bool m_open = false;
    QString m_text;
    bool m_sending = false;
    QString m_result;
    std::shared_ptr<api::DiagnosticsUploader> m_uploader;
};

} // namespace sorvel::proto
