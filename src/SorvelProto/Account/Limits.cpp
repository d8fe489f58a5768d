/*
 * Holds the last reported usage windows and turns used shares into remaining ones. Without a
 * report the shares read as 1, and a missing reset time is replaced by one counted from the
 * current clock. A new report enters through setServer, which signals a real change, and readers
 * compute their answers from it on each call.
 */
#include "Limits.h"

#include "SorvelStorage/UserDefaults.h"

#include <QLocale>
#include <algorithm>

namespace sorvel::proto {

Limits::Limits() {
    // Keys of an earlier local count; nothing reads them any more.
    const auto defaults = UserDefaults::standard();
    for (const char* key : {"sorvel.proto.limits.windowUsed", "sorvel.proto.limits.weekUsed",
                            "sorvel.proto.limits.windowMemory", "sorvel.proto.limits.windowWork",
                            "sorvel.proto.limits.windowStart", "sorvel.proto.limits.weekStart"})
        defaults->remove(QString::fromLatin1(key));
}

Limits& Limits::shared() {
    // Built on first use and never deleted, so it stays valid even while other static objects are
    // destroyed at exit.
    static Limits* limits = new Limits;
    return *limits;
}

void Limits::setServer(std::optional<ServerWindows> server) {
    // An equal report, or a second reset to nothing, emits no signal, so listeners aren't woken by
    // polls that bring the same numbers.
    if (server == m_server) return;
    m_server = std::move(server);
    Q_EMIT serverChanged();
}

double Limits::sessionLeft() const {
    // A used share above 1 gives 0 rather than a negative rest: 1.2 used would otherwise leave
    // -0.2.
    return m_server ? std::max(1 - m_server->sessionUsedShare, 0.0) : 1.0;
}

double Limits::weekLeft() const {
    return m_server ? std::max(1 - m_server->weekUsedShare, 0.0) : 1.0;
}

double Limits::leftShare() const {
    // The tighter window decides: with 0.25 of the session and 0.75 of the week used, the rests
    // are 0.75 and 0.25, and the result is 0.25.
    return std::min(sessionLeft(), weekLeft());
}

QDateTime Limits::windowResetsAt() const {
    if (m_server && m_server->sessionResetsAt) return *m_server->sessionResetsAt;
    // This is 18000 seconds, or five hours, from the moment of the call, so the answer moves
    // forward with each call until the server names a time.
    return now().addSecs(windowFallbackSeconds);
}

QDateTime Limits::weekResetsAt() const {
    if (m_server && m_server->weekResetsAt) return *m_server->weekResetsAt;
    return now().addSecs(weekFallbackSeconds);
}

QString Limits::clock(const QDateTime& date, const QTimeZone& zone) {
    // The quotes make the letter literal text in the date format.
    return QLocale(QLocale::Russian, QLocale::Russia)
        .toString(date.toTimeZone(zone), QStringLiteral("'в' HH:mm"));
}

QString Limits::weekday(const QDateTime& date, const QTimeZone& zone) {
    return QLocale(QLocale::Russian, QLocale::Russia).toString(date.toTimeZone(zone), QStringLiteral("dddd"));
}

void Limits::setNow(std::function<QDateTime()> now) {
    m_now = std::move(now);
}

QDateTime Limits::now() const {
    return m_now ? m_now() : QDateTime::currentDateTime();
}

} // namespace sorvel::proto
