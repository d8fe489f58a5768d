#pragma once

#include "SorvelAPI/APIError.h"
#include "SorvelProto/Summary/SummaryCard.h"
#include "SorvelProto/Summary/SummaryFailure.h"
#include "SorvelProto/Summary/SummaryResult.h"

#include <QCoro/QCoroTask>
#include <QObject>

namespace sorvel::proto {

// The client of the server's summariser: one POST of a record's plain text, title and meeting
// card to "/api/summarize" through the application's client, its answer read leniently, and
// every failure turned into one SummaryFailure. Main thread; a call suspends only while its
// request is on the wire.
class SummaryService : public QObject {
    Q_OBJECT
    // A summary request is on the wire (the updater waits for none).
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    using Card = SummaryCard;
    using Result = SummaryResult;
    using Failure = SummaryFailure;

    // Below this many Unicode scalar values a text is too short.
    static constexpr qsizetype minimumScalars = 200;
    // Above this many characters a text is too long.
    static constexpr qsizetype maximumCharacters = 200000;
    // Seconds without a byte of the answer before the request ends as too slow.
    static constexpr double requestTimeout = 400;

    explicit SummaryService(QObject* parent = nullptr);
    static SummaryService& shared();

    [[nodiscard]] bool busy() const { return m_inFlight > 0; }
    // Requests on the wire now; overlapping calls each count.
    [[nodiscard]] int inFlight() const { return m_inFlight; }

    // The server's summary of the text, or a SummaryFailure: noKey while not signed in or
    // local-only, empty, tooShort and tooLong before anything is sent, the mapped client error
    // or empty after. A successful answer refreshes the usage limits in the background.
    QCoro::Task<SummaryResult> summarize(QString text, QString title, std::optional<SummaryCard> card);

    // Fewer than 200 Unicode scalar values once trimmed.
    static bool tooShort(const QString& text);
    static qsizetype scalarCount(const QString& text);
    // The request body: "title", the trimmed "text", and the card's keys when given, absent
    // values left out (never null), "participants" only when there are any.
    static QByteArray requestBody(const QString& trimmedText, const QString& title,
                                  const std::optional<SummaryCard>& card);
    // The failure a client error means to the user. A 402 whose body is a limit refusal says how
    // much is missing and when the volume returns.
    static SummaryFailure failure(const api::APIError& error);

    // Tests only: a shorter idle time-out for the request.
    void setRequestTimeout(double seconds) { m_requestTimeout = seconds; }

Q_SIGNALS:
    void busyChanged();

private:
    void changeInFlight(int delta);

    int m_inFlight = 0;
    double m_requestTimeout = requestTimeout;
};

} // namespace sorvel::proto
