/*
 * Wraps a diagnostics client so that its network events also become short journal lines. Each
 * event goes to the live client first; then its metadata is normalised, journalMirrorLine chooses
 * a text by the category's ending, and passesPrivacy decides whether that text may be shown. A
 * line that passes is queued to the application's thread, so a logging call from a worker does not
 * run the journal writer itself. No state is kept between events.
 */
#include "BackendJournalMirror.h"

#include "SorvelAPI/APIClient.h"
#include "SorvelAPI/URLError.h"
#include "SorvelDiagnostics/DiagnosticsEvent.h"
#include "SorvelDiagnostics/DiagnosticsMetadataContract.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"

#include <QCoreApplication>
#include <QThread>

namespace sorvel::proto::Backend {
namespace {

using diagnostics::DiagnosticsMetadata;

QString value(const DiagnosticsMetadata& metadata, const char* key) {
    return metadata.value(QLatin1StringView(key));
}

// A query or fragment may carry an identifier; the journal keeps the path alone.
QString pathWithoutQuery(const QString& path) {
    // The first of either sign ends the path: "/v1/chats?id=7#top" becomes "/v1/chats".
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path[i] == QLatin1Char('?') || path[i] == QLatin1Char('#')) return path.left(i);
    }
    return path;
}

// Gives an empty string when no duration was logged, so callers can append the result
// unconditionally; "120" becomes " · 120 мс".
QString durationText(const DiagnosticsMetadata& metadata) {
    const auto it = metadata.constFind(QStringLiteral("duration_ms"));
    return it == metadata.cend() ? QString() : QStringLiteral(" · ") + *it + QStringLiteral(" мс");
}

bool passesPrivacy(diagnostics::DiagnosticsLogLevel level, const QString& category, const QString& message,
                   const DiagnosticsMetadata& metadata) {
    try {
        // The event is built for its constructor's check alone and then dropped. Other exception
        // types are not caught here and pass on to the logging caller.
        const diagnostics::DiagnosticsEvent check(level, category, message, metadata);
        return true;
    } catch (const diagnostics::DiagnosticsPrivacyError&) {
        return false;
    }
}

void writeOnMainThread(const JournalWriter& writeJournal, JournalMirrorLine line) {
    // With no application object there is no event loop to deliver a queued call, so the line is
    // written at once on the calling thread.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        writeJournal(line.kind, line.text);
        return;
    }
    // The writer and the line are copied into the queued call, since both outlive this function.
    // Queuing applies even on the main thread, so the line appears after the current work returns
    // to the loop.
    QMetaObject::invokeMethod(
        app, [writeJournal, line = std::move(line)] { writeJournal(line.kind, line.text); },
        Qt::QueuedConnection);
}

} // namespace

std::optional<JournalMirrorLine> journalMirrorLine(const QString& category,
                                                   const DiagnosticsMetadata& metadata) {
    const auto path = metadata.constFind(QStringLiteral("path"));
    if (path == metadata.cend()) return std::nullopt;
    const QString prefix = QStringLiteral("сеть: ") + pathWithoutQuery(*path) + QStringLiteral(" - ");
    if (category.endsWith(QLatin1StringView(".failed"))) {
        // The routine 401 of an expired access token: the session is renewed and the request
        // repeated, and that request's own line tells how it went.
        if (value(metadata, "retry") == api::APIClient::retryAfterRenewal)
            return JournalMirrorLine{Trace::Kind::state, prefix + QStringLiteral("вход устарел, обновляю и повторяю") +
                                                             durationText(metadata)};
        // A status code that is present is used even when it is empty; the transport error's name
        // stands in only when the key is missing.
        QString code = value(metadata, "status_code");
        // A transport failure is named by what failed, not by another platform's error number.
        if (!metadata.contains(QStringLiteral("status_code")))
            code = api::URLError::journalName(value(metadata, "error_code"));
        return JournalMirrorLine{Trace::Kind::failure, prefix + value(metadata, "error_kind") +
                                                           QLatin1Char(' ') + code + durationText(metadata)};
    }
    if (category.endsWith(QLatin1StringView(".succeeded")))
        return JournalMirrorLine{Trace::Kind::state,
                                 prefix + QStringLiteral("ответ") + durationText(metadata)};
    return std::nullopt;
}

diagnostics::DiagnosticsClient journalMirror(diagnostics::DiagnosticsClient live,
                                             JournalWriter writeJournal) {
    return {[live = std::move(live), writeJournal = std::move(writeJournal)](
                diagnostics::DiagnosticsLogLevel level, const QString& category, const QString& message,
                const DiagnosticsMetadata& metadata) {
        // The live client receives the metadata as the caller gave it; only the mirror works on
        // the normalised copy.
        live.log(level, category, message, metadata);
        const DiagnosticsMetadata normalised =
            diagnostics::DiagnosticsMetadataContract::normalized(category, metadata);
        auto line = journalMirrorLine(category, normalised);
        // The check takes the normalised metadata because the line was made from it.
        if (line && passesPrivacy(level, category, message, normalised))
            writeOnMainThread(writeJournal, std::move(*line));
    }};
}

} // namespace sorvel::proto::Backend
