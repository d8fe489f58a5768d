#pragma once

// A library of meetings as the application writes it, each record's audio in a session folder of
// its own, and where each record of such a file ends: for damaging a file in known places.

#include "SorvelProto/Library/LibraryStore.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace sorvel::test {

// count meetings, newest first, ids from 1000; each with twenty lines, so that most of a record's
// bytes are its lines and a cut mostly falls among them. Their audio lies in recordings/S-<id>/.
inline proto::LibraryStore::Saved meetingsLibrary(int count, const QString& recordings) {
    proto::LibraryStore::Saved saved;
    saved.graves = QList<proto::SorvelLink::Grave>{};
    for (int i = 0; i < count; ++i) {
        proto::LibraryStore::SavedItem item;
        item.id = 1000 + i;
        item.uuid = QStringLiteral("0A1B2C3D-0000-4000-8000-%1").arg(item.id, 12, 10, QLatin1Char('0'));
        item.madeOn = QStringLiteral("linux");
        item.title = QStringLiteral("Встреча %1").arg(i + 1);
        item.date = QDateTime(QDate(2026, 3, 20), QTime(9, 0), Qt::UTC).addDays(-i);
        item.changedAt = item.date;
        item.duration = 600;
        item.caption = QStringLiteral("10:00");
        item.kind = QStringLiteral("recording");
        item.audioPath = QStringLiteral("%1/S-%2/mixed-whisper.m4a").arg(recordings).arg(item.id);
        for (int line = 0; line < 20; ++line)
            item.turns.append({line % 2 ? 100 : 0, line % 2 ? QStringLiteral("Собеседник 1") : QStringLiteral("Ты"),
                               std::nullopt, line % 2 ? 0.72 : 1.0,
                               QStringLiteral("Реплика %1 встречи %2: обсуждаем сроки и план работ").arg(line).arg(i + 1),
                               QStringLiteral("00:%1").arg(line * 2, 2, 10, QLatin1Char('0'))});
        saved.items.append(std::move(item));
    }
    return saved;
}

// One past the closing bracket of each record of a file as the application writes it: after the
// list's key, a record's "}" stands on a line of its own, four spaces in, followed by a comma or
// the list's end.
inline QList<qsizetype> recordEnds(const QByteArray& file) {
    QList<qsizetype> ends;
    const qsizetype list = file.indexOf("\n  \"items\": [");
    if (list < 0) return ends;
    for (qsizetype at = file.indexOf("\n    }", list); at >= 0; at = file.indexOf("\n    }", at + 1)) {
        const QByteArray after = file.mid(at + 6, 4);
        if (after.startsWith(",\n") || after.startsWith("\n  ]")) ends.append(at + 6);
    }
    return ends;
}

} // namespace sorvel::test
