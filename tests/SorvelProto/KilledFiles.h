#pragma once

#include "SorvelRecorder/RecordingTrackKind.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QString>

// Where the kill tests' writers (StepWriterChild.cpp) and their judges find the files of a save
// that is no store of the data folder.

// The recordings folder, and the session whose mix is made again: its mixed track, its tracks
// beside it.
inline QString killedRecordings() {
    return sorvel::storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Recordings");
}
inline QString killedSession() {
    return QStringLiteral("kill-remix");
}
inline QString killedMix() {
    return killedRecordings() + QLatin1Char('/') + killedSession() + QLatin1Char('/') +
           sorvel::recorder::standardFileName(sorvel::recorder::RecordingTrackKind::mixed);
}

// An assistant's own configuration file in the home folder.
inline QString killedAssistantFile() {
    return QDir::homePath() + QStringLiteral("/.claude.json");
}
