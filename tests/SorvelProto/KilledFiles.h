#pragma once

#include "SorvelRecorder/RecordingTrackKind.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QString>

// Where the kill tests' writers (StepWriterChild.cpp) and their judges find the files of a save
// that is no store of the data folder.

// The mixed track of a record's session folder, its tracks beside it.
inline QString killedMix() {
    return sorvel::storage::SorvelStorage::current().dataDirectory() + QStringLiteral("/Recordings/kill-remix/") +
           sorvel::recorder::standardFileName(sorvel::recorder::RecordingTrackKind::mixed);
}

// An assistant's own configuration file in the home folder.
inline QString killedAssistantFile() {
    return QDir::homePath() + QStringLiteral("/.claude.json");
}
