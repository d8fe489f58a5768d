// How material enters the import queue: files and folders, links and the phone's recordings;
// documents go to the notes instead.
#include "Journal/Trace.h"
#include "Notes/NotesState.h"
#include "Notices/NoticeCenter.h"
#include "Processing/DocumentImport.h"
#include "Processing/DocumentNotes.h"
#include "Processing/ImportQueue.h"
#include "Processing/OpenPanel.h"
#include "Processing/ProcessingSupport.h"
#include "Processing/TrackSilence.h"
#include "Processing/VideoAudio.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "SorvelRecorder/RecordingRescue.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelWhisper/AudioDecoder.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::proto {
namespace {

void tap(const QString& sound) {
    callHook(ShellHooks::shared().tapSound, sound);
}

QStringList videoPatterns() {
    QStringList sorted(VideoAudio::videoExtensions().begin(), VideoAudio::videoExtensions().end());
    std::sort(sorted.begin(), sorted.end());
    for (QString& extension : sorted)
        extension.prepend(QStringLiteral("*."));
    return sorted;
}

} // namespace

bool ImportQueue::canImport(const QString& file) {
    return VideoAudio::isVideo(file) || whisper::AudioDecoder::isAudioFile(file);
}

QStringList ImportQueue::mediaPatterns() {
    QStringList patterns;
    for (const QString& extension : whisper::AudioDecoder::extensions())
        if (!VideoAudio::videoExtensions().contains(extension))
            patterns.append(QStringLiteral("*.") + extension);
    return patterns + videoPatterns();
}

void ImportQueue::add(const QStringList& files) {
    QStringList media;
    QStringList documents;
    int unsuitable = 0;
    // Gone between the choice and now: refused, and said, never left out in silence.
    QStringList missing;
    for (const QString& item : files) {
        const QFileInfo info(item);
        // A recording's mix that a full disk kept from being written is made when its job runs.
        if (!info.exists() && !recorder::RecordingRescue::mixIsMissingNow(item)) {
            missing.append(info.fileName());
            continue;
        }
        if (info.isDir()) {
            const QFileInfoList entries =
                QDir(info.absoluteFilePath()).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
            int taken = 0;
            for (const QFileInfo& entry : entries) {
                if (entry.isDir()) continue;
                if (canImport(entry.fileName())) {
                    media.append(entry.absoluteFilePath());
                    ++taken;
                } else if (DocumentImport::isDocument(entry.fileName())) {
                    documents.append(entry.absoluteFilePath());
                    ++taken;
                }
            }
            unsuitable += int(entries.size()) - taken;
        } else if (canImport(info.fileName())) {
            media.append(info.absoluteFilePath());
        } else if (DocumentImport::isDocument(info.fileName())) {
            documents.append(info.absoluteFilePath());
        } else {
            ++unsuitable;
        }
    }
    if (!documents.isEmpty()) addDocuments(documents, media.isEmpty() ? unsuitable : 0);
    if (!missing.isEmpty())
        Trace::write(Trace::Kind::failure, QStringLiteral("импорт: не найдено %1 - %2")
                                               .arg(missing.size())
                                               .arg(missing.mid(0, 20).join(QStringLiteral(", "))));
    if (media.isEmpty()) {
        if (!documents.isEmpty()) return;
        TransientNotice::show(!missing.isEmpty() && unsuitable == 0
                                  ? (missing.size() == 1 ? QStringLiteral("Файл «%1» не найден").arg(missing.first())
                                                         : QStringLiteral("Файлы не найдены: %1").arg(missing.size()))
                              : unsuitable > 0 ? QStringLiteral("Разбирать нечего: нужен звук, видео или документ - docx, "
                                                                "doc, rtf, odt, txt, md, html")
                                               : QStringLiteral("В этом ничего не нашлось"));
        tap(QStringLiteral("tap_click"));
        return;
    }
    QSet<QString> working;
    for (const Job& job : m_jobs)
        if (!job.finished() && !job.isLink()) working.insert(QDir::cleanPath(job.url.toLocalFile()));
    int accepted = 0;
    int alreadyInWork = 0;
    QList<Job> jobs = m_jobs;
    for (const QString& file : media) {
        if (working.contains(QDir::cleanPath(file))) {
            ++alreadyInWork;
            continue;
        }
        Job job;
        job.id = QUuid::createUuid();
        job.identity = ProcessingIdentity::importJob(job.id.toString(QUuid::WithoutBraces).toUpper());
        job.url = QUrl::fromLocalFile(file);
        job.title = RecordName::forFile(file);
        jobs.append(std::move(job));
        ++accepted;
    }
    setJobs(std::move(jobs));
    persistOrJournal();
    Trace::write(Trace::Kind::action, QStringLiteral("импорт: принято %1, уже в работе %2, не подошло %3")
                                          .arg(accepted)
                                          .arg(alreadyInWork)
                                          .arg(unsuitable));
    if (accepted == 0) {
        TransientNotice::show(alreadyInWork == 1 ? QStringLiteral("Этот файл уже разбирается")
                                                 : QStringLiteral("Эти файлы уже разбираются"));
        tap(QStringLiteral("tap_click"));
        return;
    }
    if (alreadyInWork > 0 || unsuitable > 0 || !missing.isEmpty()) {
        QStringList parts;
        if (alreadyInWork > 0) parts.append(QStringLiteral("%1 уже в работе").arg(alreadyInWork));
        if (unsuitable > 0) parts.append(QStringLiteral("пропустил %1").arg(unsuitable));
        if (!missing.isEmpty()) parts.append(QStringLiteral("не нашёл %1").arg(missing.size()));
        TransientNotice::show(QStringLiteral("Взял %1 %2 · %3")
                                  .arg(accepted)
                                  .arg(plural(accepted, QStringLiteral("файл"), QStringLiteral("файла"),
                                              QStringLiteral("файлов")),
                                       parts.join(QStringLiteral(", "))));
    }
    tap(QStringLiteral("timeline_day_open"));
    run();
}

QCoro::Task<> ImportQueue::addDocuments(QStringList files, int skipped) {
    const std::shared_ptr<bool> alive = m_alive;
    int saved = 0;
    QStringList unread;
    for (const QString& file : files) {
        try {
            auto reading = DocumentImport::text(file);
            const QString text = co_await reading;
            vault::VaultFileService().createNote(DocumentNotes::folder(), RecordName::forFile(file),
                                                 DocumentNotes::contents(text, file));
            ++saved;
        } catch (...) {
            const QString description = ProcessingSupport::describe(std::current_exception());
            unread.append(description);
            NoticeCenter::shared().post(NoticeKind::conflict,
                                        QStringLiteral("Не прочитал ") + QFileInfo(file).fileName(), description);
        }
    }
    if (!*alive) co_return;
    Trace::write(Trace::Kind::action, QStringLiteral("импорт: документов %1, не прочитано %2, пропущено %3")
                                          .arg(saved)
                                          .arg(unread.size())
                                          .arg(skipped));
    if (saved == 0 && unread.size() == 1 && skipped == 0) {
        TransientNotice::show(unread.first());
        tap(QStringLiteral("tap_click"));
        co_return;
    }
    QStringList parts;
    if (saved >= 1) {
        NotesState::shared().load();
        tap(QStringLiteral("timeline_day_open"));
        parts.append(saved == 1 ? QStringLiteral("Документ в заметках, папка «Документы»")
                                : QStringLiteral("%1 %2 в заметках, папка «Документы»")
                                      .arg(saved)
                                      .arg(plural(saved, QStringLiteral("документ"), QStringLiteral("документа"),
                                                  QStringLiteral("документов"))));
    }
    if (!unread.isEmpty())
        parts.append((saved == 0 ? QStringLiteral("Не прочитал %1") : QStringLiteral("не прочитал %1")).arg(unread.size()));
    if (skipped > 0) parts.append(QStringLiteral("пропустил %1").arg(skipped));
    TransientNotice::show(parts.join(QStringLiteral(" · ")));
    if (saved == 0) tap(QStringLiteral("tap_click"));
}

void ImportQueue::addLink(const QUrl& url) {
    Job job;
    job.id = QUuid::createUuid();
    job.identity = ProcessingIdentity::importJob(job.id.toString(QUuid::WithoutBraces).toUpper());
    job.url = url;
    job.title = linkJobTitle(url);
    const QUuid id = job.id;
    QList<Job> jobs = m_jobs;
    jobs.append(std::move(job));
    setJobs(std::move(jobs));
    persistOrJournal();
    Trace::write(Trace::Kind::action,
                 QStringLiteral("queue.link.enqueued job=") + id.toString(QUuid::WithoutBraces).toUpper());
    run();
}

void ImportQueue::addRemote(const QString& file, const QString& uuid, const QString& title) {
    const ProcessingIdentity identity = ProcessingIdentity::remoteRecord(uuid);
    for (const Job& job : m_jobs)
        if (job.identity == identity && !job.finished()) return;
    Job job;
    job.id = QUuid::createUuid();
    job.identity = identity;
    job.url = QUrl::fromLocalFile(file);
    job.title = title;
    const QUuid id = job.id;
    const QList<Job> before = m_jobs;
    QList<Job> jobs = m_jobs;
    jobs.append(std::move(job));
    setJobs(std::move(jobs));
    try {
        persistThrowing();
    } catch (...) {
        setJobs(before);
        throw;
    }
    Trace::write(Trace::Kind::action,
                 QStringLiteral("queue.remote.enqueued job=") + id.toString(QUuid::WithoutBraces).toUpper());
    run();
}

void ImportQueue::openPanel() {
    const QStringList patterns = mediaPatterns() + DocumentImport::patterns();
    OpenPanel::openFiles(QStringLiteral("Выбери записи и документы - звук расшифрую, документы сохраню в заметки"),
                         QStringLiteral("Разобрать"),
                         QStringLiteral("Записи и документы (%1)").arg(patterns.join(QLatin1Char(' '))),
                         [this](const QStringList& files) { add(files); });
}

void ImportQueue::openVideoPanel() {
    OpenPanel::openFiles(QStringLiteral("Выбери видео - снимем звуковую дорожку и расшифруем на этом компьютере"),
                         QStringLiteral("Расшифровать"),
                         QStringLiteral("Видео (%1)").arg(videoPatterns().join(QLatin1Char(' '))),
                         [this](const QStringList& files) { add(files); });
}

} // namespace sorvel::proto
