/*
 * Measures, shows and empties the diagnostics log. refresh turns the file's size into text and
 * signals only when that text changes, not at every new byte. clear runs the cleaner, then empties
 * the action journal, and measures again whether or not it succeeded, so the shown size follows
 * the disk even after a partial clearing.
 */
#include "DiagnosticsState.h"

#include "Services/BackendDiagnostics.h"
#include "Services/FileManagerReveal.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "SorvelDiagnostics/DiagnosticsCleaner.h"
#include "SorvelDiagnostics/DiagnosticsErrorDetail.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelStorage/SorvelStorage.h"
#include "Journal/Trace.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <array>
#include <cerrno>
#include <cmath>
#include <unistd.h>

namespace sorvel::proto {
namespace {

// "байт", "байта" or "байт" as Russian counts take them.
QString bytesWord(qint64 count) {
    // The last two digits single out 11 to 14, which break the last-digit rule: 21 takes «байт»
    // and 22 «байта», but 12 takes «байт».
    const qint64 tens = count % 100;
    const qint64 ones = count % 10;
    if (ones == 1 && tens != 11) return QStringLiteral("байт");
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14)) return QStringLiteral("байта");
    return QStringLiteral("байт");
}

// The action journal is emptied in place: its writers append to whatever file is there. The
// older lines it set aside go with it.
void emptyActionJournal() {
    const QByteArray path = QFile::encodeName(Trace::filePath());
    // A missing file already counts as emptied, here and for the archive below. Any other errno is
    // thrown for clear to show.
    if (::truncate(path.constData(), 0) != 0 && errno != ENOENT)
        throw ForeignError::fromErrno(errno, Trace::filePath());
    if (::unlink(QFile::encodeName(Trace::archivePath()).constData()) != 0 && errno != ENOENT)
        throw ForeignError::fromErrno(errno, Trace::archivePath());
}

} // namespace

DiagnosticsState::DiagnosticsState() {
    // Measured at once, so size has a text before the page first asks for a refresh.
    refresh();
}

DiagnosticsState& DiagnosticsState::shared() {
    static DiagnosticsState* state = new DiagnosticsState;
    return *state;
}

QString DiagnosticsState::logPath() const {
    return QDir(storage::SorvelStorage::current().logsDirectory()).filePath(QStringLiteral("proto.jsonl"));
}

QString DiagnosticsState::displayPath() const {
    return withHomeAsTilde(logPath(), QDir::homePath());
}

QString DiagnosticsState::sizeText(qint64 bytes) {
    if (bytes <= 0) return QStringLiteral("пуст");
    if (bytes < 1000) return QString::number(bytes) + QLatin1Char(' ') + bytesWord(bytes);
    static const std::array<const char*, 4> units{"КБ", "МБ", "ГБ", "ТБ"};
    // Kilobytes whole, megabytes to one place, larger units to two, trailing zeros dropped.
    static const std::array<int, 4> places{0, 1, 2, 2};
    std::size_t unit = 0;
    double value = double(bytes) / 1000.0;
    // Stops at the last unit, so larger sizes only grow in number there.
    while (unit + 1 < units.size() && value >= 1000.0) {
        value /= 1000.0;
        ++unit;
    }
    double scale = std::pow(10.0, places[unit]);
    double rounded = std::round(value * scale) / scale;
    // Rounding can reach the next unit: 999 600 bytes are 999.6 КБ, which rounds to 1000 and is
    // therefore shown as 1 МБ.
    if (rounded >= 1000.0 && unit + 1 < units.size()) {
        ++unit;
        scale = std::pow(10.0, places[unit]);
        rounded = std::round(value / 1000.0 * scale) / scale;
    }
    QString number = QLocale(QLocale::Russian).toString(rounded, 'f', places[unit]);
    // Zeros are trimmed only behind a comma, or 100 КБ would become 1 КБ.
    if (number.contains(QLatin1Char(','))) {
        while (number.endsWith(QLatin1Char('0')))
            number.chop(1);
        if (number.endsWith(QLatin1Char(','))) number.chop(1);
    }
    // Removes the no-break space the locale may put between thousands, which only sizes from 1000
    // ТБ up can have.
    number.remove(QChar(0x00A0));
    return number + QLatin1Char(' ') + QString::fromUtf8(units[unit]);
}

QString DiagnosticsState::withHomeAsTilde(const QString& path, const QString& home) {
    // An empty search text would match at every position and scatter tildes through the path.
    if (home.isEmpty()) return path;
    QString shown = path;
    return shown.replace(home, QStringLiteral("~"));
}

void DiagnosticsState::refresh() {
    const QFileInfo info(logPath());
    const QString size = sizeText(info.isFile() && info.isReadable() ? info.size() : 0);
    if (size == m_size) return;
    m_size = size;
    Q_EMIT sizeChanged();
}

void DiagnosticsState::reveal() {
    FileManagerReveal::showFile(logPath(), bus, FileManagerReveal::journalledOnce(QStringLiteral("журнал")));
}

void DiagnosticsState::clear() {
    try {
        // If the cleaner throws, the action journal is not touched; if emptying the journal
        // throws, what the cleaner removed stays removed.
        diagnostics::DiagnosticsCleaner(logPath(), Backend::diagnosticsRetainedFileCount,
                                          ProtoDiagnosticsFiles::uploadQueue()).clear();
        emptyActionJournal();
    } catch (const std::exception& error) {
        setFailure(QStringLiteral("Не удалось очистить: ") +
                   diagnostics::DiagnosticsErrorDetail::localizedDescription(error));
        refresh();
        return;
    }
    setFailure({});
    refresh();
    // Reached only when both steps succeeded; without a hook the clearing is silent.
    if (const auto& notice = LibraryHooks::shared().showNotice) notice(QStringLiteral("Журнал очищен"));
}

void DiagnosticsState::setFailure(QString failure) {
    if (failure == m_failure) return;
    m_failure = std::move(failure);
    Q_EMIT failureChanged();
}

} // namespace sorvel::proto
