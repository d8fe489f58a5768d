#include "Notices/Notice.h"

#include <QLocale>

namespace sorvel::proto {

QString rawValue(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::ready:
        return QStringLiteral("ready");
    case NoticeKind::summary:
        return QStringLiteral("summary");
    case NoticeKind::guest:
        return QStringLiteral("guest");
    case NoticeKind::conflict:
        return QStringLiteral("conflict");
    case NoticeKind::reminder:
        return QStringLiteral("reminder");
    }
    return {};
}

std::optional<NoticeKind> noticeKindFromRawValue(const QString& raw) {
    for (const NoticeKind kind : allNoticeKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

QString symbol(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::ready:
        return QStringLiteral("waveform");
    case NoticeKind::summary:
        return QStringLiteral("sparkles");
    case NoticeKind::guest:
        return QStringLiteral("person.wave.2");
    case NoticeKind::conflict:
        return QStringLiteral("exclamationmark.triangle");
    case NoticeKind::reminder:
        return QStringLiteral("bell");
    }
    return {};
}

QString label(NoticeKind kind) {
    switch (kind) {
    case NoticeKind::ready:
        return QStringLiteral("РАСШИФРОВКА");
    case NoticeKind::summary:
        return QStringLiteral("САММАРИ");
    case NoticeKind::guest:
        return QStringLiteral("ГОСТЬ");
    // Every notice of this kind tells of something that failed (an import, a recording, a
    // transcription, an unreadable list): it is filed as a failure, not as a contradiction.
    case NoticeKind::conflict:
        return QStringLiteral("СБОЙ");
    case NoticeKind::reminder:
        return QStringLiteral("НАПОМИНАНИЕ");
    }
    return {};
}

bool isAccented(NoticeKind kind) {
    return kind == NoticeKind::guest || kind == NoticeKind::conflict;
}

QString Notice::when(const QDateTime& now) const {
    const QLocale russian(QLocale::Russian);
    const QDateTime local = date.toLocalTime();
    const QDate today = now.toLocalTime().date();
    const QString time = russian.toString(local.time(), QStringLiteral("HH:mm"));
    if (local.date() == today) return time;
    if (local.date() == today.addDays(-1)) return QStringLiteral("Вчера, ") + time;
    return russian.toString(local.date(), QStringLiteral("d MMM")) + QStringLiteral(", ") + time;
}

} // namespace sorvel::proto
