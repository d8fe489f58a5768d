/*
 * Holds what the next recording captures and derives from it the source chips, tint, blocker text,
 * recorder sources and disk space warning. Setters store a value and emit only on a real change;
 * the constructor chains those signals so that the derived QML properties are read again. Slow
 * reads (the application list, the microphone's name, free disk space) run as detached coroutines
 * that hold a QPointer and check it after an await before touching the setup. The shared instance
 * also follows the sound server's default input, and the count of shown pages together with the
 * source decides whether the sink monitors are wanted.
 */
#include "Recording/RecordingSetup.h"

#include "Design/PaletteStore.h"
#include "Platform/Desktop/ApplicationIcons.h"
#include "Services/AppTint.h"
#include "SorvelDiagnostics/DiagnosticsClient.h"
#include "SorvelRecorder/AudioDeviceInfo.h"
#include "SorvelRecorder/AudioDeviceWatch.h"
#include "SorvelRecorder/DiskSpaceWatch.h"
#include "SorvelRecorder/NativeRecorderPermissionService.h"
#include "SorvelRecorder/RecordingFileRegistry.h"
#include "SorvelRecorder/SinkMonitorStandby.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelStorage/Async/OffThread.h"
#include "SorvelStorage/SorvelError.h"

#include <QJSEngine>
#include <QPointer>
#include <QUrl>
#include <QVariantMap>

namespace sorvel::proto {

namespace {

constexpr int setupIconSide = 92;

// Equality is the field type's own, so for an application or a list of them only id and sounding
// count. The field is written before the signal goes out, because slots and QML bindings read it
// back at once. Returns whether anything changed.
template <typename T, typename Signal>
bool assignSetupField(RecordingSetup* setup, T& field, T value, Signal changed) {
    if (field == value) return false;
    field = std::move(value);
    Q_EMIT(setup->*changed)();
    return true;
}

// Only authorized counts as access; any other status answers false and so raises the blocker for
// sources that take system sound.
QCoro::Task<bool> liveScreenAccess() {
    recorder::NativeRecorderPermissionService service(diagnostics::DiagnosticsClient::noop());
    auto probing = service.screenAndSystemAudioPermissionStatus();
    const recorder::RecorderPermissionStatus status = co_await probing;
    co_return status == recorder::RecorderPermissionStatus::authorized;
}

// Asks the sound server and may block, so refreshMicrophone() calls it off the main thread.
std::optional<QString> liveMicrophoneName() {
    const auto input = recorder::AudioDeviceInfo::defaultInput();
    if (!input) return std::nullopt;
    return input->name;
}

// A free coroutine with its parameters by value: they live in its frame across the awaits even
// when the setup is gone. The callbacks use the setup without checking it, so self is tested after
// an await and before the next callback.
QCoro::Task<> reloadSetup(QPointer<RecordingSetup> self, recorder::RecordableApplicationsClient applications,
                          std::function<QCoro::Task<bool>()> probe, std::function<void(bool)> applyAccess,
                          std::function<void(QList<RunningApp>, bool)> applyList,
                          std::function<void(QString)> applyFailure) {
    // Without a probe, access counts as given.
    bool access = true;
    if (probe) {
        auto probing = probe();
        access = co_await probing;
    }
    if (!self) co_return;
    // Applied before the listing starts, so the blocker is up to date even while the list still
    // loads or when it fails.
    applyAccess(access);
    try {
        auto listing = applications.available();
        const std::vector<recorder::RecordableApplication> listed = co_await listing;
        if (!self) co_return;
        RecordingSetup::Offer offer = RecordingSetup::offer(listed);
        QList<RunningApp> apps;
        for (const recorder::RecordableApplication& application : offer.apps) {
            apps.append({application.bundleIdentifier, application.name, RecordingSetup::iconFor(application),
                         application.usesAudio});
        }
        applyList(std::move(apps), offer.unfiltered);
    } catch (const SorvelError& error) {
        if (!self) co_return;
        const QString text = error.userText();
        // QML reads an empty listFailure as no failure, so an error without a text of its own gets
        // the general one.
        applyFailure(text.isEmpty() ? QStringLiteral("Не удалось получить список приложений") : text);
    } catch (...) {
        if (!self) co_return;
        applyFailure(QStringLiteral("Не удалось получить список приложений"));
    }
}

} // namespace

QString rawValue(AudioSource source) {
    switch (source) {
    case AudioSource::both:
        return QStringLiteral("Микрофон и система");
    case AudioSource::micOnly:
        return QStringLiteral("Только микрофон");
    case AudioSource::app:
        return QStringLiteral("Звук приложения");
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new source is left out.
    return {};
}

// Searches through rawValue(), so the labels are written in one place and both directions agree. A
// new source must be added to this list too, or its label will not be found. The match is exact;
// an unknown label gives none.
std::optional<AudioSource> audioSourceFromRawValue(const QString& raw) {
    for (AudioSource source : {AudioSource::both, AudioSource::micOnly, AudioSource::app}) {
        if (rawValue(source) == raw) return source;
    }
    return std::nullopt;
}

QString caseName(AudioSource source) {
    switch (source) {
    case AudioSource::both:
        return QStringLiteral("both");
    case AudioSource::micOnly:
        return QStringLiteral("micOnly");
    case AudioSource::app:
        return QStringLiteral("app");
    }
    return {};
}

// The same search over the case names: "micOnly" gives micOnly, "miconly" gives none.
std::optional<AudioSource> audioSourceFromCaseName(const QString& name) {
    for (AudioSource source : {AudioSource::both, AudioSource::micOnly, AudioSource::app}) {
        if (caseName(source) == name) return source;
    }
    return std::nullopt;
}

RecordingSetup::RecordingSetup(recorder::RecordableApplicationsClient applications,
                               std::function<QCoro::Task<bool>()> screenAccessProbe,
                               std::function<std::optional<QString>()> microphoneName, QObject* parent)
    : QObject(parent)
    , m_applications(std::move(applications))
    , m_screenAccessProbe(std::move(screenAccessProbe))
    , m_microphoneName(std::move(microphoneName)) {
    // The chips, tint and blocker have no signals of their own; QML rereads them on tagsChanged.
    // Screen access belongs here because the blocker depends on it.
    for (auto changed : {&RecordingSetup::sourceChanged, &RecordingSetup::appChanged,
                         &RecordingSetup::plusMicChanged, &RecordingSetup::screenAccessChanged}) {
        connect(this, changed, this, &RecordingSetup::tagsChanged);
    }
    // The warning depends on how many bytes a second the chosen sources take, so a change of
    // choice can change it without a new look at the disk. Setting plusMic, for example, emits
    // plusMicChanged, then tagsChanged, then spaceWarningChanged.
    connect(this, &RecordingSetup::tagsChanged, this, &RecordingSetup::spaceWarningChanged);
    // Captures nothing of the setup, since lookAtDisk() runs a copy of it off the main thread.
    freeSpace = [] {
        return recorder::DiskSpaceWatch::available(
            recorder::RecordingFileRegistry::defaultRootDirectoryURL());
    };
}

RecordingSetup::RecordingSetup(QObject* parent)
    : RecordingSetup(recorder::RecordableApplicationsClient::live(), &liveScreenAccess, &liveMicrophoneName,
                     parent) {}

// Returns a reference to the pointer, so that shared() and useShared() write the same slot.
RecordingSetup*& RecordingSetup::sharedSlot() {
    static RecordingSetup* slot = nullptr;
    return slot;
}

// The instance made here has no parent and is not deleted, which followDefaultInput() relies on. A
// setup put in by useShared() gets neither the first microphone read nor the watch.
RecordingSetup& RecordingSetup::shared() {
    RecordingSetup*& slot = sharedSlot();
    if (!slot) {
        slot = new RecordingSetup(nullptr);
        slot->refreshMicrophone();
        slot->followDefaultInput();
    }
    return *slot;
}

// Ownership stays with the caller, and the setup replaced is not deleted. After a null, the next
// shared() makes a live one.
void RecordingSetup::useShared(RecordingSetup* setup) {
    sharedSlot() = setup;
}

// An engine would otherwise own the singleton it gets here and delete it on its own end, while C++
// code still uses shared().
RecordingSetup* RecordingSetup::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

void RecordingSetup::setSource(AudioSource source) {
    assignSetupField(this, m_source, source, &RecordingSetup::sourceChanged);
    // After the assignment, as it reads m_source: moving to the microphone alone withdraws the
    // wish for open monitors.
    expectRecording();
}

void RecordingSetup::pageShown(bool shown) {
    // Counts pages, so that one leaving does not close the monitors under another: two shown give
    // 2, one gone gives 1, still wanted. The floor keeps an unmatched hide at 0; at -1 the next
    // page shown would only bring the count back to 0 and want nothing.
    m_pagesShown = std::max(0, m_pagesShown + (shown ? 1 : -1));
    expectRecording();
}

void RecordingSetup::expectRecording() const {
    // Each setup its own reason: a test's setup never holds the application's monitors open.
    recorder::SinkMonitorStandby::shared().want(QStringLiteral("запись с ") + QString::number(quintptr(this), 16),
                                                m_pagesShown > 0 && m_source != AudioSource::micOnly);
}

void RecordingSetup::setApp(std::optional<RunningApp> app) {
    assignSetupField(this, m_app, std::move(app), &RecordingSetup::appChanged);
}

void RecordingSetup::setPlusMic(bool plusMic) {
    assignSetupField(this, m_plusMic, plusMic, &RecordingSetup::plusMicChanged);
}

void RecordingSetup::setScreenAccess(bool access) {
    assignSetupField(this, m_screenAccess, access, &RecordingSetup::screenAccessChanged);
}

void RecordingSetup::setLoading(bool loading) {
    assignSetupField(this, m_loading, loading, &RecordingSetup::loadingChanged);
}

void RecordingSetup::setListFailure(std::optional<QString> failure) {
    assignSetupField(this, m_listFailure, std::move(failure), &RecordingSetup::listFailureChanged);
}

void RecordingSetup::setApps(QList<RunningApp> apps) {
    // Equal lists keep their old names and icons too: the picker is not told of them.
    assignSetupField(this, m_apps, std::move(apps), &RecordingSetup::appsChanged);
}

void RecordingSetup::setUnfiltered(bool unfiltered) {
    assignSetupField(this, m_unfiltered, unfiltered, &RecordingSetup::unfilteredChanged);
}

// The name is seen only through the chips, so tagsChanged is its signal.
void RecordingSetup::setMicrophone(std::optional<QString> name) {
    if (m_microphone == name) return;
    m_microphone = std::move(name);
    Q_EMIT tagsChanged();
}

// The chip's title already says "Микрофон", so "Микрофон USB" becomes "USB". The prefix ends in a
// space: a name that is just "Микрофон" stays whole.
QString RecordingSetup::microphoneDetail(const std::optional<QString>& name) {
    if (!name) return QStringLiteral("микрофон не найден");
    static const QString prefix = QStringLiteral("Микрофон ");
    if (name->startsWith(prefix)) return name->mid(prefix.size());
    return *name;
}

// The microphone comes first with id 0; system or application sound has id 1, so the second chip
// keeps its id when the source moves between both and app. plusMic counts only for the application
// source.
QList<RecordingSetup::SourceTag> RecordingSetup::activeTags() const {
    const QString microphone = microphoneDetail(m_microphone);
    const SourceTag mic{0, QStringLiteral("Микрофон"), microphone};
    switch (m_source) {
    case AudioSource::both:
        return {mic, {1, QStringLiteral("Звук системы"), QStringLiteral("весь звук компьютера")}};
    case AudioSource::micOnly:
        return {mic};
    case AudioSource::app: {
        const SourceTag app{1, QStringLiteral("Звук приложения"),
                            m_app ? m_app->name : QStringLiteral("приложение не выбрано")};
        if (m_plusMic) return {mic, app};
        return {app};
    }
    }
    return {};
}

// None for the microphone alone, which QML sees as transparent. An application without a tint of
// its own, or none chosen yet, falls back to the palette's trim colour.
std::optional<QColor> RecordingSetup::sourceTint() const {
    switch (m_source) {
    case AudioSource::both:
        return PaletteStore::trim();
    case AudioSource::micOnly:
        return std::nullopt;
    case AudioSource::app: {
        const auto tint = AppTint::color(m_app ? std::optional<QString>(m_app->id) : std::nullopt,
                                         m_app ? m_app->icon : std::nullopt);
        return tint ? *tint : PaletteStore::trim();
    }
    }
    return std::nullopt;
}

// Speaks of system sound access only. An application source without an application is not blocked
// here; sources() answers none for it.
std::optional<QString> RecordingSetup::blocker() const {
    if (m_source == AudioSource::micOnly || m_screenAccess) return std::nullopt;
    return QString::fromUtf8(systemBlocked);
}

std::optional<recorder::RecordingAudioSources> RecordingSetup::sources() const {
    using recorder::RecordingAudioSources;
    switch (m_source) {
    case AudioSource::both:
        return RecordingAudioSources::preset();
    case AudioSource::micOnly:
        return RecordingAudioSources::microphoneOnly();
    case AudioSource::app:
        if (!m_app) return std::nullopt;
        return RecordingAudioSources{m_plusMic,
                                     RecordingAudioSources::SystemAudioScope::application(m_app->id)};
    }
    return std::nullopt;
}

// Five listed with two using audio offers those two, unfiltered false. Five listed with none using
// audio offers all five, unfiltered true, so the picker is not left empty. An empty listing stays
// empty with unfiltered false.
RecordingSetup::Offer RecordingSetup::offer(const std::vector<recorder::RecordableApplication>& listed) {
    Offer offer;
    for (const recorder::RecordableApplication& application : listed) {
        if (application.usesAudio) offer.apps.append(application);
    }
    offer.unfiltered = !listed.empty() && offer.apps.isEmpty();
    if (offer.unfiltered) offer.apps = QList<recorder::RecordableApplication>(listed.begin(), listed.end());
    return offer;
}

std::optional<QImage> RecordingSetup::iconFor(const recorder::RecordableApplication& application) {
    return platform::ApplicationIcons::iconFor(application.bundleIdentifier, application.iconName, setupIconSide);
}

void RecordingSetup::reload() {
    // The flag is the guard against overlapping refreshes: it is raised before the task starts and
    // lowered by the list or failure callback.
    if (m_loading) return;
    setLoading(true);
    setListFailure(std::nullopt);
    refreshMicrophone();
    QPointer<RecordingSetup> self(this);
    auto task = reloadSetup(
        self, m_applications, m_screenAccessProbe, [self](bool access) { self->setScreenAccess(access); },
        [self](QList<RunningApp> apps, bool unfiltered) {
            self->setUnfiltered(unfiltered);
            // Must precede setApps(), whose signal makes QML read appRows(). The serial is part of
            // the icon address, so a new value makes QML ask for the picture again instead of
            // showing the one cached under the old address.
            ++self->m_iconSerial;
            self->setApps(std::move(apps));
            // Lowered before reloaded(), so a listener may call reload() again at once.
            self->setLoading(false);
            Q_EMIT self->reloaded();
        },
        [self](QString failure) {
            // Only the offer is emptied; the application already chosen in m_app stays.
            self->setApps({});
            self->setListFailure(std::move(failure));
            self->setLoading(false);
            Q_EMIT self->reloaded();
        });
    async::detach(std::move(task), QStringLiteral("запись: список приложений"), this);
}

void RecordingSetup::refreshMicrophone() {
    if (!m_microphoneName) return;
    QPointer<RecordingSetup> self(this);
    // Reads may end out of order: an earlier one would bring back the name before a change.
    const int serial = ++m_microphoneReads;
    // Captures nothing and takes all as parameters, which the coroutine copies into its frame.
    // Captures would live in the lambda object, which is gone while the read is still running.
    auto read = [](QPointer<RecordingSetup> setup, std::function<std::optional<QString>()> name,
                   int serial) -> QCoro::Task<> {
        auto reading = async::offThread([name] { return name(); });
        std::optional<QString> found = co_await reading;
        // With reads 4 and 5 under way, 5 may end first and set the name; 4 then finds the counter
        // at 5 and drops its result.
        if (setup && setup->m_microphoneReads == serial) setup->setMicrophone(std::move(found));
    };
    async::detach(read(self, m_microphoneName, serial), QStringLiteral("запись: имя микрофона"), this);
}

void RecordingSetup::followDefaultInput() {
    // Never destroyed, like the setup: it calls back until the process ends.
    auto* watch = new recorder::AudioDeviceWatch;
    // A raw pointer, held for as long as the process runs: right only for a setup that is never
    // destroyed.
    RecordingSetup* setup = this;
    // Its first connection may wait on a stopped sound server for seconds.
    auto starting = async::offThread([watch, setup] {
        watch->start([setup](recorder::AudioDeviceWatch::Change change) {
            if (change != recorder::AudioDeviceWatch::Change::defaultInput) return;
            // Queued, so the read starts in the setup's own thread whichever thread the watch
            // calls from; m_microphoneReads is touched only there.
            QMetaObject::invokeMethod(setup, &RecordingSetup::refreshMicrophone, Qt::QueuedConnection);
        });
    });
    async::detach(std::move(starting), QStringLiteral("запись: слежу за микрофоном"), this);
}

void RecordingSetup::lookAtDisk() {
    if (!freeSpace) return;
    QPointer<RecordingSetup> self(this);
    auto look = [](QPointer<RecordingSetup> setup,
                   std::function<std::optional<int64_t>()> free) -> QCoro::Task<> {
        auto reading = async::offThread([free] { return free(); });
        const std::optional<int64_t> available = co_await reading;
        // An unchanged amount tells nobody. None is stored like any other result and clears the
        // warning, as before the first look.
        if (!setup || setup->m_available == available) co_return;
        setup->m_available = available;
        Q_EMIT setup->spaceWarningChanged();
    };
    async::detach(look(self, freeSpace), QStringLiteral("запись: место на диске"), this);
}

QString RecordingSetup::spaceWarning(std::optional<int64_t> available,
                                     const std::optional<recorder::RecordingAudioSources>& sources) {
    using recorder::DiskSpaceWatch;
    if (!available) return {};
    // Checked first, so the subtraction below cannot go negative.
    if (*available < DiskSpaceWatch::reserve(0))
        return QStringLiteral("На диске не осталось места для записи");
    const int64_t perMinute =
        60 * DiskSpaceWatch::bytesPerSecond(sources.value_or(recorder::RecordingAudioSources::preset()));
    // Whole minutes beyond the reserve, rounded down. With the reserve plus 29.9 minutes' worth
    // free this is 29 and the warning names 29; with 30 there is no warning; with half a minute it
    // is 0 and gets the text for less than a minute.
    const int64_t minutes = (*available - DiskSpaceWatch::reserve(0)) / perMinute;
    if (minutes >= 30) return {};
    if (minutes < 1) return QStringLiteral("Места на диске хватит меньше чем на минуту записи");
    return QStringLiteral("Места на диске хватит примерно на %1 мин записи").arg(minutes);
}

void RecordingSetup::pick(const QString& id) {
    for (const RunningApp& app : m_apps) {
        if (app.id != id) continue;
        // The application goes in before the source, so listeners of sourceChanged already find
        // sources() complete. An id no longer offered changes nothing.
        setApp(app);
        setSource(AudioSource::app);
        return;
    }
}

std::optional<QImage> RecordingSetup::iconOf(const QString& id) const {
    for (const RunningApp& app : m_apps) {
        if (app.id == id) return app.icon;
    }
    // The chosen application may have dropped out of the offer after a refresh; its icon is still
    // found here.
    if (m_app && m_app->id == id) return m_app->icon;
    return std::nullopt;
}

void RecordingSetup::setSourceName(const QString& name) {
    // An unknown name from QML leaves the choice as it was.
    if (const auto source = audioSourceFromCaseName(name)) setSource(*source);
}

QVariantList RecordingSetup::appRows() const {
    QVariantList rows;
    for (const RunningApp& app : m_apps) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), app.id},
            {QStringLiteral("name"), app.name},
            {QStringLiteral("icon"), app.icon ? QStringLiteral("image://sorvelapp/%1?%2")
                                                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(app.id)))
                                                    .arg(m_iconSerial)
                                              : QString()},
            {QStringLiteral("sounding"), app.sounding},
        });
    }
    return rows;
}

QVariantList RecordingSetup::activeTagRows() const {
    QVariantList rows;
    for (const SourceTag& tag : activeTags()) {
        rows.append(QVariantMap{{QStringLiteral("id"), tag.id},
                                {QStringLiteral("title"), tag.title},
                                {QStringLiteral("detail"), tag.detail}});
    }
    return rows;
}

} // namespace sorvel::proto
