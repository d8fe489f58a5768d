#pragma once

#include <QDateTime>
#include <QString>
#include <array>
#include <optional>

namespace sorvel::proto {

// What a notice is about; the raw value is stored in the notice file.
enum class NoticeKind { ready, summary, guest, conflict, reminder };

inline constexpr std::array<NoticeKind, 5> allNoticeKinds{
    NoticeKind::ready, NoticeKind::summary, NoticeKind::guest, NoticeKind::conflict, NoticeKind::reminder};

QString rawValue(NoticeKind kind);
std::optional<NoticeKind> noticeKindFromRawValue(const QString& raw);
// How the panel shows a kind: its symbol name and its label.
QString symbol(NoticeKind kind);
QString label(NoticeKind kind);
// Drawn in the accent colour while unread.
bool isAccented(NoticeKind kind);

// One notice of the notice centre; a newer notice has a larger id.
struct Notice {
    qint64 id = 0;
    NoticeKind kind = NoticeKind::ready;
    QString title;
    QString detail;
    // When it was first posted; a folded repeat keeps it.
    QDateTime date;
    bool unread = true;
    // How many times it was posted in a row.
    qint64 count = 1;
    // The record it is about.
    std::optional<qint64> item;

    // The date as the panel shows it, against now in the local time zone: "HH:mm" today,
    // "Вчера, HH:mm" yesterday, "d MMM, HH:mm" before.
    [[nodiscard]] QString when(const QDateTime& now = QDateTime::currentDateTime()) const;

    friend bool operator==(const Notice&, const Notice&) = default;
};

} // namespace sorvel::proto
