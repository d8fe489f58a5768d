/*
 * Fetches an application update, checks it and keeps the checked package ready for installing.
 * prepare decides whether an announced version is worth working on and starts run; obtain then
 * reuses a cached package or downloads one, and run publishes the result as a phase or hands the
 * error to fail. One preparation runs at a time, guarded by m_working, and a newer version
 * arriving meanwhile waits in m_pending. Failures are remembered in the user defaults so that
 * background attempts do not repeat at once, while the button ignores that memory. Outside
 * services are reached mostly through m_bindings.
 */
#include "Updates/UpdateDownload.h"

#include "Notices/NoticeCenter.h"
#include "Services/TransientNotice.h"
#include "Services/BackendDiagnostics.h"
#include "Services/FileManagerReveal.h"
#include "Services/ProtoAppVersion.h"
#include "SorvelModelMirror/ModelArchiveDownload.h"
#include "SorvelModelMirror/ModelDiskSpace.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelStorage/AppInfo.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "Updates/UpdateImage.h"
#include "Updates/Updates.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJSEngine>
#include <QPointer>
#include <QRegularExpression>
#include <cmath>

namespace sorvel::proto {
namespace {

// Two pairs that are written and cleared together: a version that failed with the time of the
// failure, and a version the system is too old for with the system version seen then.
const QString failedLatestKey = QStringLiteral("sorvel.proto.update.download.failedLatest");
const QString failedAtKey = QStringLiteral("sorvel.proto.update.download.failedAt");
const QString unsupportedKey = QStringLiteral("sorvel.proto.update.download.unsupportedLatest");
const QString unsupportedSystemKey = QStringLiteral("sorvel.proto.update.download.unsupportedSystem");
// The identifier a package must carry to be accepted, and also the cache folder's name when the
// application's own identifier cannot be used in a path.
const QString ourIdentifier = QStringLiteral("company.dumo.sorvel");
constexpr qint64 packageSpace = 300'000'000;
// A package is far below this; the transfer stops one byte past it.
constexpr qint64 packageLimit = 2'000'000'000;

// The feed's download address, if it is one we fetch: https only (the test build also takes
// plain http on the loopback address).
std::optional<QUrl> downloadAddress(const UpdateWord& word) {
    if (!word.download) return std::nullopt;
    const std::optional<QUrl> url = Updates::parseAddress(*word.download);
    if (!url) return std::nullopt;
    if (url->scheme() == QLatin1String("https")) return url;
#ifdef SORVEL_TEST_SERVER
    if (url->scheme() == QLatin1String("http") && url->host() == QLatin1String("127.0.0.1")) return url;
#endif
    return std::nullopt;
}

// Translates whatever goes wrong into an UpdateFailure, because fail picks its reaction by case.
// Network errors keep their code as transport; everything else becomes storage. Neither of these
// two leads to the one-day block.
QCoro::Task<QString> liveDownload(QString url, UpdateProgress progress) {
    mirror::ModelArchiveDownload::Result result;
    try {
        auto downloading = mirror::ModelArchiveDownload::download(QUrl(url), UpdateDownload::cacheFolder(), packageLimit,
                                                                  std::move(progress), std::stop_token());
        result = co_await std::move(downloading);
    } catch (const SorvelError& error) {
        if (error.domain() == QLatin1String("NSURLErrorDomain")) throw UpdateFailure::transport(error.code());
        throw UpdateFailure::storage();
    } catch (...) {
        throw UpdateFailure::storage();
    }
    // A refused request can still leave a file holding the error body. With a 404 that file is
    // deleted and status(404) thrown; a result without a status is accepted as it is.
    if (result.status && (*result.status < 200 || *result.status > 299)) {
        QFile::remove(result.filePath);
        throw UpdateFailure::status(*result.status);
    }
    co_return result.filePath;
}

} // namespace

UpdatePackage UpdatePackage::live() {
    UpdatePackage package;
    package.download = &liveDownload;
    package.ensureSpace = [](const QString& folder) {
        try {
            // The check passes only above the figure.
            mirror::ModelDiskSpace::ensure(packageSpace, folder, false);
        } catch (...) {
            // Whatever the check throws is reported as lack of space, including a failure of the
            // check itself.
            throw UpdateFailure::space();
        }
    };
    package.inspect = [](QString image) { return UpdateImage::inspect(image, UpdateImage::builtInKey()); };
    package.verifyImage = [](QString image) { return UpdateImage::verifyImage(image, UpdateImage::builtInKey()); };
    // Nothing opens a package by itself: the file manager shows it.
    package.open = [](const QString& image) {
        FileManagerReveal::showFile(image, QDBusConnection::sessionBus());
        return true;
    };
    return package;
}

UpdateDownload& UpdateDownload::shared() {
    // Allocated and never deleted, so it outlives the other statics and no destructor runs at exit
    // while a coroutine may still refer to it.
    static UpdateDownload* instance = new UpdateDownload(live());
    return *instance;
}

UpdateDownload* UpdateDownload::create(QQmlEngine*, QJSEngine*) {
    // Without this the QML engine would treat the returned object as its own and delete the shared
    // instance along with itself.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

UpdateDownload::UpdateDownload(Bindings bindings, QObject* parent)
    : QObject(parent)
    , m_bindings(std::move(bindings)) {}

UpdateDownload::~UpdateDownload() = default;

// Everything the class touches outside itself, gathered so that the constructor can be given
// substitutes. The folder is fixed at this point, while build, defaults and system version are
// functions and are asked again at each use.
UpdateDownload::Bindings UpdateDownload::live() {
    Bindings bindings;
    bindings.package = UpdatePackage::live();
    bindings.folder = cacheFolder();
    bindings.currentBuild = [] { return ProtoAppVersion::current().build; };
    bindings.defaults = [] { return UserDefaults::standard(); };
    bindings.clock = Clock::continuous();
    bindings.notify = [](const QString& text) { TransientNotice::show(text); };
    bindings.announce = [](const QString& title, const QString& detail) {
        NoticeCenter::shared().post(NoticeKind::reminder, title, detail, std::nullopt);
    };
    bindings.journal = &Trace::write;
    bindings.diagnostics = Backend::diagnostics();
    bindings.installer = UpdateInstaller::live();
    bindings.systemVersion = &UpdateImage::systemVersion;
    return bindings;
}

QString UpdateDownload::cacheFolder() {
    QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    // An unset variable reads as empty, which is not absolute either, so both unset and relative
    // values fall back to .cache in the home folder.
    if (!QDir::isAbsolutePath(cache)) cache = storage::Xdg::home() + QStringLiteral("/.cache");
    QString identifier = AppInfo::main().value(QStringLiteral("CFBundleIdentifier")).toString();
    // The identifier becomes a folder name, so one that could not stand as a single path component
    // is replaced.
    if (!mirror::ModelMirrorDownloader::isSafeComponent(identifier)) identifier = ourIdentifier;
    return cache + u'/' + identifier + QStringLiteral("/Updates");
}

// cached reads the build number back out of this name, so the format and its pattern must change
// together.
QString UpdateDownload::imageName(qint64 build) {
    return QStringLiteral("SORVEL-%1.sorvelpkg").arg(build);
}

void UpdateDownload::setPhase(Phase phase) {
    // Equal phases raise no signal, so repeated progress with the same fraction does not make the
    // interface redraw.
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    Q_EMIT changed();
}

// Lists finished packages by name alone, without opening them. Files with other names are ignored,
// and so are never deleted by removeStale or removeOthers.
QList<std::pair<QString, qint64>> UpdateDownload::cached() const {
    static const QRegularExpression pattern(QStringLiteral("^SORVEL-([0-9]+)\\.sorvelpkg$"));
    QList<std::pair<QString, qint64>> images;
    const QDir folder(m_bindings.folder);
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted)) {
        const QRegularExpressionMatch match = pattern.match(name);
        bool ok = false;
        const qint64 build = match.hasMatch() ? match.captured(1).toLongLong(&ok) : 0;
        // A digit string too long for 64 bits fails the conversion and is skipped rather than
        // listed as build 0.
        if (ok) images.append({folder.filePath(name), build});
    }
    return images;
}

void UpdateDownload::removeStale() {
    const qint64 current = m_bindings.currentBuild();
    for (const auto& [path, build] : cached())
        if (build <= current) QFile::remove(path);
}

// Paths are compared as text, so keep must be formed as cached forms them, with filePath on the
// same folder; a different spelling of the same path would delete the package meant to stay.
void UpdateDownload::removeOthers(const QString& keep) const {
    for (const auto& image : cached())
        if (image.first != keep) QFile::remove(image.first);
}

// The end of the one-day pause after a failure, or nothing when the stored failure concerns
// another build or its time is missing or of another type. A failure at 10:00 blocks that build
// until 10:00 the next day, while a newer build is free at once.
std::optional<QDateTime> UpdateDownload::blockedUntil(qint64 build) const {
    auto settings = m_bindings.defaults();
    const QVariant failed = settings->value(failedLatestKey);
    const QVariant at = settings->value(failedAtKey);
    if (!failed.isValid() || failed.toLongLong() != build || at.typeId() != QMetaType::QDateTime) return std::nullopt;
    return at.toDateTime().addSecs(86400);
}

// Once the system version differs from the one recorded, the refusal may no longer hold, so the
// version gets another try.
void UpdateDownload::forgetUnsupportedOnNewSystem() const {
    auto settings = m_bindings.defaults();
    if (!settings->contains(unsupportedKey)) return;
    if (settings->value(unsupportedSystemKey).toString() == m_bindings.systemVersion()) return;
    settings->remove(unsupportedKey);
    settings->remove(unsupportedSystemKey);
    UserDefaults::sync(*settings);
}

// Returns true when a preparation is under way after the call, whether started here or earlier.
// The order of the tests matters: running work is considered first, then a package already
// prepared, then the remembered failures.
bool UpdateDownload::prepare(const UpdateWord& word, Trigger trigger) {
    if (m_installing) {
        // During an installation the request is only stored, and the newest version wins: 131
        // replaces a waiting 130, but not the other way round.
        if (!m_pending || m_pending->first.latest < word.latest) m_pending = {{word, trigger}};
        return false;
    }
    if (m_working) {
        // A version no newer than the one in progress is already covered by it and is dropped.
        if (!m_running || m_running->latest < word.latest) m_pending = {{word, trigger}};
        return true;
    }
    if (m_phase.which == Phase::Case::ready && m_phase.ready->build >= word.latest) return false;
    // Only background attempts respect the remembered failures; a person pressing the button gets
    // a real attempt each time.
    if (trigger == Trigger::background) {
        if (const std::optional<QDateTime> until = blockedUntil(word.latest); until && m_bindings.clock.now() < *until) {
            m_bindings.journal(Trace::Kind::state,
                               QStringLiteral("обновления: образ %1 не прошёл в прошлый раз, следующая попытка через сутки").arg(word.latest));
            return false;
        }
        forgetUnsupportedOnNewSystem();
        const QVariant unsupported = m_bindings.defaults()->value(unsupportedKey);
        if (unsupported.isValid() && unsupported.toLongLong() == word.latest) {
            m_bindings.journal(Trace::Kind::state,
                               QStringLiteral("обновления: версии %1 нужна более новая система, жду следующую").arg(word.latest));
            return false;
        }
    }
    // m_target stays after the work ends, since retry and line need it; m_running lasts only as
    // long as the run.
    m_target = word;
    m_running = word;
    // Set before the coroutine starts, so that a call arriving during it, even from a handler of
    // changed, takes the branch for running work.
    m_working = true;
    Q_EMIT changed();
    async::detach(run(word, trigger), QStringLiteral("обновления: подготовка"), this);
    return true;
}

bool UpdateDownload::retry() {
    if (!m_target) return false;
    // Clears the old error first, so it does not stay on display if prepare declines to start.
    if (m_phase.which == Phase::Case::failed) setPhase({});
    return prepare(*m_target, Trigger::button);
}

// Takes word by value because the coroutine outlives the caller's reference. Errors from obtain
// end here as an UpdateFailure, with unknown ones counted as storage.
QCoro::Task<> UpdateDownload::run(UpdateWord word, Trigger trigger) {
    QPointer<UpdateDownload> self(this);
    std::optional<Obtained> obtained;
    std::optional<UpdateFailure> failure;
    try {
        auto obtaining = obtain(word);
        obtained = co_await std::move(obtaining);
    } catch (const UpdateFailure& error) {
        failure = error;
    } catch (...) {
        failure = UpdateFailure::storage();
    }
    // The object may have been destroyed during the wait, and from here on members are used.
    if (!self) co_return;
    if (obtained) {
        {
            // A success lifts the one-day pause, whichever version it was recorded for.
            auto settings = m_bindings.defaults();
            settings->remove(failedLatestKey);
            settings->remove(failedAtKey);
            UserDefaults::sync(*settings);
        }
        const Ready& ready = obtained->ready;
        setPhase({Phase::Case::ready, std::nullopt, ready, std::nullopt});
        const QString named = QStringLiteral("%1 (%2)").arg(ready.version).arg(ready.build);
        // Only a fresh download is announced to the user. A cached package checked again goes to
        // the journal alone, or the same notice would return after each start.
        if (obtained->downloaded) {
            m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: версия ") + named + QStringLiteral(" скачана и проверена"));
            const UpdatePlacement placement = m_bindings.installer.placement(ready.build);
            // Installing on close is promised only if the copy that can be replaced is the one now
            // running; otherwise the notice points to the settings.
            const bool swappable = placement.which == UpdatePlacement::Case::replaceable &&
                                   placement.location == m_bindings.installer.running();
            m_bindings.announce(QStringLiteral("Обновление ") + ready.version + QStringLiteral(" скачано"),
                                swappable ? QStringLiteral("Встанет само, когда закроете SORVEL. Поставить сразу: «Установить» "
                                                           "внизу боковой колонки или в настройках.")
                                          : QStringLiteral("Установить: Настройки → Приложение → Обновления."));
        } else {
            m_bindings.journal(Trace::Kind::state,
                               QStringLiteral("обновления: сохранённая копия ") + named + QStringLiteral(" проверена заново"));
        }
    } else {
        fail(*failure, word, trigger);
    }
    // Cleared before the waiting request is taken up, because prepare would otherwise see running
    // work and not start it.
    m_working = false;
    m_running.reset();
    Q_EMIT changed();
    if (m_pending) {
        // Copied out before the reset, which destroys the stored pair and would leave references
        // dangling.
        const auto [pendingWord, pendingTrigger] = *m_pending;
        m_pending.reset();
        prepare(pendingWord, pendingTrigger);
    }
}

// Judges an inspected package by throwing. A wrong identifier or a build not above the running one
// is a version failure; a system too old or a missing processor architecture is a system failure,
// which fail remembers until the system changes.
void UpdateDownload::accept(const Inspected& inspected) const {
    if (inspected.identifier != ourIdentifier) throw UpdateFailure::version();
    if (m_bindings.currentBuild() >= inspected.build) throw UpdateFailure::version();
    if (inspected.minimumSystem && !UpdateImage::satisfies(m_bindings.systemVersion(), *inspected.minimumSystem))
        throw UpdateFailure::system();
    if (!inspected.architectures.contains(UpdateImage::machine)) throw UpdateFailure::system();
}

QCoro::Task<UpdateDownload::Obtained> UpdateDownload::obtain(UpdateWord word) {
    QPointer<UpdateDownload> self(this);
    QDir().mkpath(m_bindings.folder);
    // Runs before the newest package is picked, so what remains to choose from is newer than the
    // running build.
    removeStale();
    std::optional<std::pair<QString, qint64>> newest;
    for (const auto& image : cached())
        if (!newest || image.second > newest->second) newest = image;
    // A cached package above the announced version is good enough too: with 130 announced and 131
    // on disk, nothing is downloaded.
    if (newest && newest->second >= word.latest) {
        setPhase({Phase::Case::verifying});
        std::optional<UpdateFailure> failure;
        try {
            // A file in the cache may have changed since it was stored, so it is inspected again
            // rather than accepted by its name.
            auto inspecting = m_bindings.package.inspect(newest->first);
            const Inspected inspected = co_await std::move(inspecting);
            if (!self) throw UpdateFailure::storage();
            accept(inspected);
            co_return Obtained{Ready{inspected.version, inspected.build, newest->first}, false};
        } catch (const UpdateFailure& error) {
            failure = error;
        } catch (...) {
            failure = UpdateFailure::verification();
        }
        if (!self) throw UpdateFailure::storage();
        const QString build = QString::number(newest->second);
        // These two cases mean the package could not be read this time, not that it is bad, so the
        // file is kept. Other failures delete it and are reported. Either way control goes on to
        // the download.
        if (failure->which() == UpdateFailure::Case::storage || failure->which() == UpdateFailure::Case::unpack) {
            m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: сохранённая копия ") + build +
                                                         QStringLiteral(" не открылась - ") + failure->trace() +
                                                         QStringLiteral(", качаю заново"));
        } else {
            QFile::remove(newest->first);
            m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: сохранённая копия ") + build +
                                                         QStringLiteral(" не прошла проверку - ") + failure->trace() +
                                                         QStringLiteral(", качаю заново"));
            report(*failure, QStringLiteral("cache"));
        }
    }
    // Looked at only now, so a usable cached package does not depend on the feed giving an
    // address.
    const std::optional<QUrl> url = downloadAddress(word);
    if (!url) throw UpdateFailure::noLink();
    setPhase({Phase::Case::downloading});
    m_bindings.package.ensureSpace(m_bindings.folder);
    // The update is queued onto the application object's thread, and self is tested there when it
    // runs. A late report arriving after the phase moved on is dropped, otherwise it would turn
    // verifying back into downloading.
    const UpdateProgress progress = [self](std::optional<double> fraction) {
        QMetaObject::invokeMethod(
            qApp,
            [self, fraction] {
                if (self && self->m_phase.which == Phase::Case::downloading)
                    self->setPhase({Phase::Case::downloading, fraction});
            },
            Qt::QueuedConnection);
    };
    auto downloading = m_bindings.package.download(url->toString(), progress);
    const QString file = co_await std::move(downloading);
    // With the object gone nobody will check or rename the file, so it is deleted here.
    if (!self) {
        QFile::remove(file);
        throw UpdateFailure::storage();
    }
    setPhase({Phase::Case::verifying});
    Inspected inspected;
    try {
        auto inspecting = m_bindings.package.inspect(file);
        inspected = co_await std::move(inspecting);
        if (!self) throw UpdateFailure::storage();
        accept(inspected);
    } catch (...) {
        // A file that failed its check must not stay behind. Rethrowing keeps the original case
        // for fail.
        QFile::remove(file);
        throw;
    }
    // Named after the build found inside the package, not the announced one, so that the cache's
    // names tell what the files hold.
    const QString destination = QDir(m_bindings.folder).filePath(imageName(inspected.build));
    // QFile::rename does not overwrite, so an earlier package of the same build has to go first.
    QFile::remove(destination);
    if (!QFile::rename(file, destination)) {
        QFile::remove(file);
        throw UpdateFailure::storage();
    }
    // Only after the rename has succeeded, so a failed one leaves the packages of other builds in
    // place.
    removeOthers(destination);
    co_return Obtained{Ready{inspected.version, inspected.build, destination}, true};
}

// Decides what a failure leaves behind: the phase shown, what is remembered for later background
// attempts, and whether the user hears of it.
void UpdateDownload::fail(const UpdateFailure& failure, const UpdateWord& word, Trigger trigger) {
    using Case = UpdateFailure::Case;
    const Case which = failure.which();
    // Being offline in the background is ordinary: the phase returns to idle, and nothing is
    // remembered, reported or announced.
    if (which == Case::transport && trigger == Trigger::background) {
        setPhase({});
        m_bindings.journal(Trace::Kind::state, QStringLiteral("обновления: образ %1 не скачался (").arg(word.latest) +
                                                   failure.trace() + QStringLiteral("), попробую позже"));
        return;
    }
    setPhase({Phase::Case::failed, std::nullopt, std::nullopt, failure});
    m_bindings.journal(Trace::Kind::failure, QStringLiteral("обновления: образ %1 не скачался - ").arg(word.latest) + failure.trace());
    report(failure, rawValue(trigger));
    if (which == Case::system) {
        auto settings = m_bindings.defaults();
        settings->setValue(unsupportedKey, word.latest);
        settings->setValue(unsupportedSystemKey, m_bindings.systemVersion());
        UserDefaults::sync(*settings);
    } else if (which != Case::transport && which != Case::space && which != Case::storage) {
        auto settings = m_bindings.defaults();
        settings->setValue(failedLatestKey, word.latest);
        settings->setValue(failedAtKey, m_bindings.clock.now());
        UserDefaults::sync(*settings);
    }
    if (trigger == Trigger::button) {
        m_bindings.notify(QStringLiteral("Не получилось скачать обновление. ") + failure.reason());
        return;
    }
    // Nobody asked for this attempt, and a package with an unsuitable version is nothing the user
    // can act on, so the phase and journal are enough.
    if (which == Case::version) return;
    // Matches the condition under which the failure time was stored, so tomorrow is promised only
    // when the one-day pause really applies.
    const bool tomorrow = which != Case::transport && which != Case::space && which != Case::system && which != Case::storage;
    m_bindings.announce(QStringLiteral("Не получилось скачать обновление"),
                        failure.reason() + (tomorrow ? QStringLiteral(" Попробуем снова завтра.") : QString()));
}

void UpdateDownload::report(const UpdateFailure& failure, const QString& trigger) const {
    // Network trouble lies on the user's side of the connection and is not sent to diagnostics.
    if (failure.which() == UpdateFailure::Case::transport) return;
    diagnostics::DiagnosticsMetadata metadata{{QStringLiteral("error_kind"), failure.kind()},
                                              {QStringLiteral("trigger"), trigger}};
    if (failure.which() == UpdateFailure::Case::status)
        metadata.insert(QStringLiteral("status_code"), QString::number(failure.payload()));
    m_bindings.diagnostics.warning(QStringLiteral("updates.download_failed"), QStringLiteral("Update download failed."), metadata);
}

// Gives the text and the action for the current phase. While idle the caller's own line is shown,
// with a download offered only if the feed has a newer version.
UpdateDownload::Line UpdateDownload::line(const UpdateStand& stand, const QString& standLine) const {
    switch (m_phase.which) {
    case Phase::Case::idle:
        return {standLine, stand.which == UpdateStand::Case::newer ? std::optional<Offer>(Offer::download) : std::nullopt};
    case Phase::Case::downloading: {
        QString text = QStringLiteral("Скачиваю ");
        if (m_target) text += m_target->name();
        // A transfer of unknown size has no fraction and shows just the name; 0.456 is shown as 46
        // %.
        if (m_phase.fraction)
            text += QStringLiteral(" · ") + QString::number(qint64(std::round(*m_phase.fraction * 100))) + QStringLiteral(" %");
        return {text, Offer::downloading};
    }
    case Phase::Case::verifying:
        return {QStringLiteral("Проверяю скачанную версию"), Offer::verifying};
    case Phase::Case::ready:
        // Installing is not a phase of its own: the package stays ready, and m_replacing changes
        // only what is shown.
        if (m_replacing)
            return {QStringLiteral("Устанавливаю ") + m_phase.ready->version + QStringLiteral(" — SORVEL перезапустится сам"),
                    Offer::installing};
        return {QStringLiteral("Версия ") + m_phase.ready->version + QStringLiteral(" скачана и проверена"), Offer::install};
    case Phase::Case::failed:
        return {QStringLiteral("Обновление не скачалось. ") + m_phase.failure->reason(), Offer::retry};
    }
    return {standLine, std::nullopt};
}

} // namespace sorvel::proto
