#pragma once

#include <QDBusConnection>
#include <QStringList>

namespace sorvel::proto {

// The speech-model folders that stay on this computer whatever happens to the account.
namespace LocalDataFolders {

// The dictation engine's model folder in the data folder, then the model download folder in
// the documents folder.
QStringList speechModels();
// For the speech subsystems that own the folders, and for tests.
void setSpeechModels(QStringList folders);

// Shows the folders that exist in the file manager (FileManager1 on the given bus, or the folder
// opened when no file manager answers), or a notice that none is there. Main thread.
void revealSpeechModels(QDBusConnection bus = QDBusConnection::sessionBus());

} // namespace LocalDataFolders
} // namespace sorvel::proto
