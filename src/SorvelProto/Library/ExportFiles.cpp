#include "Platform/Files/FileError.h"
#include "Platform/Files/NoReplace.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Library/ExportPanels.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Library/Plural.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/AtomicFile.h"
#include "SorvelStorage/SorvelError.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <limits>
#include <sys/stat.h>

namespace sorvel::proto {

QCoro::Task<std::optional<QString>> ExportPanels::cancelled() {
    co_return std::nullopt;
}

ExportPanels& ExportPanels::shared() {
    static ExportPanels panels;
    return panels;
}

namespace Export {

namespace {

// A file name may take this many bytes.
constexpr qsizetype nameLimit = 255;

void notice(const QString& text) {
    if (const auto& show = LibraryHooks::shared().showNotice) show(text);
}

QCoro::Task<std::optional<QString>> askToSave(const QString& proposedName) {
    const auto& ask = ExportPanels::shared().saveFile;
    if (!ask) {
        Trace::write(Trace::Kind::failure, QStringLiteral("экспорт: окна сохранения нет"));
        return ExportPanels::cancelled();
    }
    return ask(proposedName);
}

QCoro::Task<std::optional<QString>> askForFolder(const QString& message) {
    const auto& ask = ExportPanels::shared().chooseFolder;
    if (!ask) {
        Trace::write(Trace::Kind::failure, QStringLiteral("экспорт: окна выбора папки нет"));
        return ExportPanels::cancelled();
    }
    return ask(message, QStringLiteral("Выгрузить"));
}

qsizetype utf8Bytes(const QString& text) {
    return text.toUtf8().size();
}

// The longest start of the text, cut between characters, that takes at most budget bytes.
QString cutToBytes(const QString& text, qsizetype budget) {
    if (utf8Bytes(text) <= budget) return text;
    const QList<qsizetype> marks = Graphemes::boundaries(text);
    qsizetype bytes = 0;
    qsizetype kept = 0;
    for (qsizetype i = 0; i + 1 < marks.size(); ++i) {
        bytes += utf8Bytes(text.mid(marks[i], marks[i + 1] - marks[i]));
        if (bytes > budget) break;
        kept = marks[i + 1];
    }
    return text.left(kept);
}

// The error of a failed write in the user's words: the cause, without the path.
QString describe(const std::exception& error) {
    if (const auto* file = dynamic_cast<const platform::FileError*>(&error)) return file->userText();
    if (const auto* foreign = dynamic_cast<const ForeignError*>(&error)) {
        if (foreign->domain() == QLatin1String("NSPOSIXErrorDomain"))
            return platform::FileError(foreign->code(), {}, platform::FileAccess::writing).userText();
        return foreign->userText();
    }
    return QString::fromUtf8(error.what());
}

// A file the user chose in a save panel, which asked before replacing it.
void writeChosen(const QString& path, const QByteArray& bytes) {
    AtomicFile::Options options;
    options.createFolder = false;
    AtomicFile::write(path, bytes, options);
}

// A failed save in the user's words: the cause, and the folder it was to go into.
void tellFailure(const QString& path, const std::exception& error) {
    notice(QStringLiteral("Не сохранилось: ") + describe(error) + QStringLiteral(" Папка: ") +
           QFileInfo(path).absolutePath());
}

// Saves to the chosen path and tells how it went.
void saveChosen(const QString& path, const QByteArray& bytes) {
    try {
        writeChosen(path, bytes);
        notice(QStringLiteral("Сохранено: ") + QFileInfo(path).fileName());
    } catch (const std::exception& error) {
        tellFailure(path, error);
    }
}

// The name, or "<base> 2.<suffix>", "<base> 3.<suffix>" … when taken; added to taken.
QString freeFileName(const QString& name, QSet<QString>& taken) {
    const QFileInfo file(name);
    QString candidate = name;
    for (int number = 2; taken.contains(candidate); ++number)
        candidate = file.completeBaseName() + QLatin1Char(' ') + QString::number(number) +
                    (file.suffix().isEmpty() ? QString() : QLatin1Char('.') + file.suffix());
    taken.insert(candidate);
    return candidate;
}

// What a Markdown export's screenshots folder is called after the export's base name.
const QString shotsSuffix = QStringLiteral(" - снимки");

// Base names of what stands in the folder under any of the extensions, or as a screenshots
// folder: those count as taken.
QSet<QString> namesInFolder(const QString& folder, const QList<Format>& formats) {
    QSet<QString> taken;
    const QStringList entries =
        QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QStringList suffixes{shotsSuffix};
    for (const Format format : formats)
        suffixes.append(QLatin1Char('.') + extension(format));
    for (const QString& entry : entries)
        for (const QString& suffix : suffixes)
            if (entry.endsWith(suffix) && entry.size() > suffix.size())
                taken.insert(entry.chopped(suffix.size()));
    return taken;
}

// The record's document in the format, as both ways of saving write it to the path: speakers
// named through the people directory, and for Markdown the screenshots copied beside it.
QByteArray recordDocument(const Item& item, Format format, const QString& path, const Library& library) {
    const ShotLinks links = format == Format::md ? copyShots(item.id, path) : ShotLinks{};
    return document(format, Title::shown(item.title), library.turns(item.id), marks(item.id), item.id, links)
        .toUtf8();
}

} // namespace

QString safeName(const QString& title) {
    static const QString forbidden = QStringLiteral("/\\:*?\"<>|");
    QString name = title;
    for (QChar& c : name)
        // NUL ends a path early; it goes the way of the forbidden characters.
        if (forbidden.contains(c) || c.isNull()) c = QLatin1Char(' ');
    name = name.trimmed();
    if (name.isEmpty()) return QStringLiteral("Расшифровка");
    const QList<qsizetype> marks = Graphemes::boundaries(name);
    if (marks.size() - 1 > 80) name.truncate(marks[80]);
    return name;
}

QString unique(const QString& name, QSet<QString>& taken, std::optional<qsizetype> budget) {
    for (int number = 1;; ++number) {
        const QString suffix = number == 1 ? QString() : QLatin1Char(' ') + QString::number(number);
        const QString base = budget ? cutToBytes(name, *budget - utf8Bytes(suffix)) : name;
        const QString candidate = base + suffix;
        if (!taken.contains(candidate)) {
            taken.insert(candidate);
            return candidate;
        }
    }
}

QString fileName(const QString& base, const QString& extension) {
    return cutToBytes(base, nameLimit - 1 - utf8Bytes(extension)) + QLatin1Char('.') + extension;
}

QString transcriptsWord(int count) {
    return plural(count, QStringLiteral("расшифровку"), QStringLiteral("расшифровки"),
                  QStringLiteral("расшифровок"));
}

QCoro::Task<> saveOne(Item item, Format format) {
    auto asking = askToSave(fileName(safeName(Title::shown(item.title)), extension(format)));
    const std::optional<QString> path = co_await asking;
    if (!path || path->isEmpty()) co_return;
    saveOneTo(item, format, *path, Library::shared());
}

ShotLinks copyShots(int item, const QString& path) {
    ShotLinks links;
    const auto& shots = LibraryHooks::shared().recordShots;
    if (!shots) return links;
    const auto all = shots(item, -std::numeric_limits<double>::max(), std::numeric_limits<double>::max());
    if (all.isEmpty()) return links;
    const QFileInfo target(path);
    const QString folderName =
        cutToBytes(target.completeBaseName(), nameLimit - utf8Bytes(shotsSuffix)) + shotsSuffix;
    const QString folder = target.absoluteDir().filePath(folderName);
    if (!QFileInfo(folder).isDir() && ::mkdir(QFile::encodeName(folder).constData(), 0755) != 0)
        throw platform::FileError(errno, folder, platform::FileAccess::writing);
    QSet<QString> taken;
    for (const auto& [second, source] : all) {
        QFile file(source);
        // A screenshot gone from the disk keeps the line of where it was.
        if (!file.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = file.readAll();
        const QString name = freeFileName(QFileInfo(source).fileName(), taken);
        writeChosen(QDir(folder).filePath(name), bytes);
        links.insert(source, folderName + QLatin1Char('/') + name);
    }
    return links;
}

void saveOneTo(const Item& item, Format format, const QString& path, const Library& library) {
    try {
        writeChosen(path, recordDocument(item, format, path, library));
        notice(QStringLiteral("Сохранено: ") + QFileInfo(path).fileName());
    } catch (const std::exception& error) {
        tellFailure(path, error);
    }
}

QList<Item> ownRecords(const Library& library) {
    QList<Item> own;
    for (const Item& item : library.recorded()) {
        const std::optional<QList<Turn>> turns = library.storedTurns(item.id);
        // A record whose transcription failed or is still running has no transcript to give yet.
        if (turns && (!turns->isEmpty() || !library.processingState(item.id))) own.append(item);
    }
    return own;
}

QCoro::Task<> saveAll(QList<Format> formats) {
    const Library& library = Library::shared();
    const int count = int(ownRecords(library).size());
    if (count == 0) {
        notice(QStringLiteral("Нечего выгружать: своих расшифровок пока нет"));
        co_return;
    }
    if (formats.isEmpty()) co_return;
    auto asking = askForFolder(QStringLiteral("Куда положить ") + QString::number(count) + QLatin1Char(' ') +
                               transcriptsWord(count));
    const std::optional<QString> folder = co_await asking;
    if (!folder || folder->isEmpty()) co_return;
    saveAllInto(formats, *folder, Library::shared());
}

int saveAllInto(const QList<Format>& formats, const QString& folder, const Library& library) {
    qsizetype longest = 0;
    for (const Format format : formats)
        longest = std::max(longest, utf8Bytes(extension(format)));
    QSet<QString> taken = namesInFolder(folder, formats);
    int written = 0;
    std::optional<QString> failure;
    for (const Item& item : ownRecords(library)) {
        const QString base = unique(safeName(Title::shown(item.title)), taken, nameLimit - 1 - longest);
        for (const Format format : formats) {
            const QString path = QDir(folder).filePath(base + QLatin1Char('.') + extension(format));
            try {
                // What came into the folder since it was listed is never replaced either.
                platform::NoReplace::createFile(path, recordDocument(item, format, path, library));
                ++written;
            } catch (const std::exception& error) {
                failure = describe(error);
            }
        }
    }
    notice(failure ? QStringLiteral("Выгружено ") + QString::number(written) + QStringLiteral(", сбой: ") +
                         *failure
                   : QStringLiteral("Выгружено файлов: ") + QString::number(written));
    return written;
}

QCoro::Task<> savePDF(QString title, QString body) {
    auto asking = askToSave(fileName(safeName(title), QStringLiteral("pdf")));
    const std::optional<QString> path = co_await asking;
    if (!path || path->isEmpty()) co_return;
    async::detach(savePDFTo(std::move(title), std::move(body), *path), QStringLiteral("экспорт: PDF"));
}

QCoro::Task<> savePDFTo(QString title, QString body, QString path) {
    notice(QStringLiteral("Собираю PDF"));
    auto rendering = async::offThread([title, body] { return pdf(title, body); });
    const std::optional<QByteArray> data = co_await rendering;
    if (!data) {
        notice(QStringLiteral("Не удалось собрать PDF"));
        co_return;
    }
    saveChosen(path, *data);
}

} // namespace Export
} // namespace sorvel::proto
