#pragma once

#include "BenchTranscripts.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryStore.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <fstream>
#include <string>

namespace sorvel::bench {

// Points HOME and the XDG folders into a folder of the benchmark's own.
inline void useHome(const QString& path) {
    qputenv("HOME", path.toUtf8());
    qputenv("XDG_DATA_HOME", (path + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_HOME", (path + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_STATE_HOME", (path + QStringLiteral("/state")).toUtf8());
}

// The process's resident memory now.
inline long residentKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key)
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
    return 0;
}

// The i-th record of a generated library as the store saves it: its id, a fresh upper-case uuid,
// the device, and a date 2.5 hours after the one before it.
inline proto::LibraryStore::SavedItem generatedRecord(int i, const QDateTime& start, const QString& madeOn) {
    proto::LibraryStore::SavedItem item;
    item.id = 1000 + i;
    item.uuid = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    item.madeOn = madeOn;
    item.date = start.addSecs(qint64(i) * 9000);
    item.changedAt = item.date;
    return item;
}

// A generated record's transcript of that many lines, seven seconds apart: the user on every other
// line and one of three colleagues between, and the record's length to match.
inline void generatedTurns(proto::LibraryStore::SavedItem& item, QRandomGenerator& random, int count) {
    for (int line = 0; line < count; ++line) {
        const int voice = line % 2 == 0 ? 0 : 100 + int(random.bounded(3));
        item.turns.append({voice,
                           voice == 0 ? QStringLiteral("Ты") : QStringLiteral("Собеседник %1").arg(voice - 99),
                           std::nullopt, voice == 0 ? 1.0 : 0.72, sentence(random),
                           proto::Library::length(line * 7.0)});
    }
    item.duration = count * 7.0 + 3;
    item.caption = proto::Library::length(item.duration);
}

} // namespace sorvel::bench
