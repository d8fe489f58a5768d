/*
 * Takes a problem description from the card, pairs it with the public forms of recent journal
 * lines and sends both under one short number. send() checks the text and detaches run(), which
 * reads the journal off the main thread, awaits deliver() and hands its outcome to apply().
 * deliver() touches no member: it validates, queues and flushes, and reports by a Delivery value,
 * while apply() alone turns that into the shown result and a trace line. The sending flag spans
 * the whole path and keeps a second report from starting.
 */
#include "ProblemReport.h"

#include "Account/AccountServices.h"
#include "Journal/JournalTail.h"
#include "JournalUploadSources.h"
#include "Services/BackendDiagnostics.h"
#include "Services/ProtoAppVersion.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsPrivacy.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "Journal/Trace.h"

#include <QUuid>

namespace sorvel::proto {
namespace {

using diagnostics::DiagnosticsPendingEvent;

QString newReportID() {
    // The first group of a UUID without braces is eight hex digits, so the cut ends before the
    // first dash and the number stays short enough to read out.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toLower();
}

} // namespace

ProblemReport& ProblemReport::shared() {
    static ProblemReport* report = new ProblemReport;
    return *report;
}

void ProblemReport::openFresh() {
    // Cleared before the card opens, so whoever reacts to openChanged does not see the last
    // outcome. The text is left alone, and an unsent draft is there again.
    setResult({});
    setOpen(true);
}

void ProblemReport::setOpen(bool open) {
    // An unchanged value emits nothing, which keeps a two-way binding from going round; the other
    // setters follow the same rule.
    if (open == m_open) return;
    m_open = open;
    Q_EMIT openChanged();
}

void ProblemReport::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    Q_EMIT textChanged();
}

void ProblemReport::setResult(const QString& result) {
    if (result == m_result) return;
    m_result = result;
    Q_EMIT resultChanged();
}

void ProblemReport::setSending(bool sending) {
    if (sending == m_sending) return;
    m_sending = sending;
    Q_EMIT sendingChanged();
}

const std::shared_ptr<api::DiagnosticsUploader>& ProblemReport::uploader() {
    if (!m_uploader)
        m_uploader = std::make_shared<api::DiagnosticsUploader>(
            ProtoDiagnosticsFiles::uploadQueue(), std::make_shared<diagnostics::DiagnosticsUploadConsent>(),
            QString::fromLatin1(api::DiagnosticsEndpoints::platform),
            ProtoAppVersion::current().versionText(), Backend::diagnostics(),
            AccountServices::current().client());
    return m_uploader;
}

void ProblemReport::reopen() {
    // Drops this object's reference alone; a delivery under way holds its own and finishes with
    // the uploader it began with.
    m_uploader.reset();
}

QStringList ProblemReport::journalTail() {
    return JournalTail::lines(Trace::filePath(), journalLineCount);
}

void ProblemReport::send() {
    if (m_sending) return;
    const QString description = m_text.trimmed();
    // Counted after trimming and in whole characters, so spaces do not help a short text over the
    // limit. The refusal comes before sending is set and leaves the text in place.
    if (Graphemes::count(description) < 5) {
        setResult(QStringLiteral("Опиши в двух словах, что случилось"));
        return;
    }
    // Set before the task is made, because a QCoro task runs at once up to its first suspension; a
    // second send() then stops at the guard above.
    setSending(true);
    setResult({});
    async::detach(run(description, newReportID()), QStringLiteral("отчёт о проблеме"), this);
}

QCoro::Task<> ProblemReport::run(QString description, QString reportID) {
    // The outcome told when an exception cuts the steps short, since delivery is assigned last.
    Delivery delivery = Delivery::queueUnavailable;
    qsizetype tailLines = 0;
    try {
        auto reading = async::offThread([] { return journalTail(); });
        QStringList journal = co_await reading;
        // Read before the list is moved away. It counts all lines read, including those deliver()
        // then omits.
        tailLines = journal.size();
        auto delivering = deliver(std::move(description), std::move(journal), reportID,
                                  ProtoDiagnosticsFiles::uploadQueue(), uploader());
        delivery = co_await delivering;
    } catch (...) {
        // A failure no step classified still ends the send, told as the queue's.
    }
    apply(delivery, reportID, tailLines);
}

void ProblemReport::apply(Delivery delivery, const QString& reportID, qsizetype tailLines) {
    // Comes first, for each outcome alike, so the card can send again by the time the result
    // appears.
    setSending(false);
    switch (delivery) {
    case Delivery::confirmed:
        setResult(QStringLiteral("Спасибо. Номер обращения ") + reportID);
        // The text is cleared on this branch alone; after the other outcomes it stays for another
        // try, which gets a new number.
        setText({});
        Trace::write(Trace::Kind::action,
                     QStringLiteral("отчёт о проблеме отправлен, номер %1, строк журнала %2")
                         .arg(reportID)
                         .arg(tailLines));
        break;
    case Delivery::rejectedByPrivacy:
        setResult(QStringLiteral("Убери из описания путь к файлу или секрет и попробуй снова"));
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("описание отчёта отклонено проверкой приватности, номер ") + reportID);
        break;
    case Delivery::queueUnavailable:
        setResult(QStringLiteral("Не удалось сохранить обращение. Попробуй ещё раз"));
        Trace::write(Trace::Kind::failure, QStringLiteral("очередь отчёта недоступна, номер ") + reportID);
        break;
    // The events did reach the queue here, but the flush came back without this report number
    // among the confirmed ones.
    case Delivery::notConfirmed:
        setResult(QStringLiteral("Не отправилось. Напиши нам в Телеграм - номер ") + reportID);
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("отчёт о проблеме не подтверждён, номер ") + reportID);
        break;
    }
}

// The arguments are taken by value because the coroutine outlives the call that made it;
// references could dangle after the first co_await.
QCoro::Task<ProblemReport::Delivery>
ProblemReport::deliver(QString description, QStringList journal, QString reportID,
                       std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                       std::shared_ptr<api::DiagnosticsUploader> uploader) {
    // Cut first and validated after, so the check sees exactly the text that is queued.
    const QString message = Graphemes::prefix(description, messageLimit);
    try {
        diagnostics::DiagnosticsPrivacy::validatePublicText(message, QStringLiteral("message"));
    } catch (const diagnostics::DiagnosticsPrivacyError&) {
        // Leaves before the journal is looked at: a refused description sends no log lines either.
        co_return Delivery::rejectedByPrivacy;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<DiagnosticsPendingEvent> events{
        {now,
         QStringLiteral("warning"),
         QStringLiteral("problem.report"),
         message,
         {{QStringLiteral("report_id"), reportID}, {QStringLiteral("kind"), QStringLiteral("user_report")}}}};
    qsizetype omitted = 0;
    for (qsizetype index = 0; index < journal.size(); ++index) {
        const auto line = JournalUploadSources::publicJournalLine(journal[index]);
        if (!line) {
            // A line without a public form is counted, not quoted, so the warning below shows a
            // number and none of its text.
            ++omitted;
            continue;
        }
        events.append({QDateTime::currentDateTimeUtc(),
                       QStringLiteral("info"),
                       QStringLiteral("problem.journal"),
                       *line,
                       {{QStringLiteral("report_id"), reportID},
                        {QStringLiteral("kind"), QStringLiteral("user_report_log")},
                        {QStringLiteral("line"), QString::number(index)}}});
    }
    if (omitted > 0) qWarning("Problem report omitted %ld unsafe journal lines.", long(omitted));
    // The whole batch goes to the queue in one call on another thread. An exception there becomes
    // false, so a queue failure has its own outcome instead of ending in run()'s catch.
    auto queueing = async::offThread([queue, events = std::move(events)] {
        try {
            queue->enqueueBatch(events);
            return true;
        } catch (...) {
            return false;
        }
    });
    const bool queued = co_await queueing;
    if (!queued) co_return Delivery::queueUnavailable;
    auto flushing = uploader->flushDetailed();
    const api::DiagnosticsFlushResult result = co_await flushing;
    // Looks for this report's number, since what a flush confirms is a set of numbers and not a
    // single yes.
    co_return result.confirmedReportIDs.contains(reportID) ? Delivery::confirmed : Delivery::notConfirmed;
}

} // namespace sorvel::proto
