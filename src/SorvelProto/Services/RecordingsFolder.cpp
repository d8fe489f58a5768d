/*
 * Finds the recordings folder, shows it, and moves single session folders to the Trash. Finding a
 * file's session and trashing one both go through sessionChild, so they share one rule on what a
 * session folder is.
 */
#include "Services/RecordingsFolder.h"

#include "Journal/Trace.h"
#include "Services/FileManagerReveal.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelStorage/SorvelError.h"

#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>

namespace sorvel::proto::RecordingsFolder {

namespace {

// A direct child of the canonical root, by canonical paths: a prefix of the text would let
// ".../Recordings-old" and ".../Recordings/../elsewhere" through.
std::optional<QString> sessionChild(const QString& folder, const QString& root) {
    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    // canonicalFilePath is empty for a path that does not exist, so a missing folder or root is
    // refused by the next test.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonicalRoot.isEmpty() || canonical.isEmpty() || canonical == canonicalRoot) return std::nullopt;
    // Only one level down counts: with root "/d/Recordings", "/d/Recordings/a" passes and
    // "/d/Recordings/a/b" does not.
    if (QFileInfo(canonical).absolutePath() != canonicalRoot) return std::nullopt;
    return canonical;
}

} // namespace

QString path() {
    return recorder::RecordingFileRegistry::defaultRootDirectoryURL();
}

std::optional<QString> sessionFolder(const QString& file, const QString& root) {
    if (file.isEmpty()) return std::nullopt;
    return sessionChild(QFileInfo(file).absolutePath(), root);
}

void reveal(const QString& root) {
    FileManagerReveal::show({root}, QFileInfo(root).absolutePath(), QDBusConnection::sessionBus(),
                            FileManagerReveal::journalledOnce(QStringLiteral("записи")));
}

std::optional<platform::TrashEntry> trash(const QString& session, const QString& root) {
    const auto folder = sessionChild(session, root);
    if (!folder || !QFileInfo(*folder).isDir()) return std::nullopt;
    try {
        // The resolved path is moved, so a session given through a link sends the folder it points
        // to.
        return platform::Trash::trash(*folder);
    } catch (const SorvelError& error) {
        Trace::write(Trace::Kind::failure,
                     QStringLiteral("удаление: папка записи не уехала в Корзину - ") + error.traceText());
        return std::nullopt;
    }
}

} // namespace sorvel::proto::RecordingsFolder
