/*
 * Gathers the state of the application's shared owners into the maps and lines that the QML
 * settings pages bind to, and turns button presses into calls on those owners. The row getters
 * read their owner afresh and pass plain values to SettingsRules, which picks the wording, tone
 * and buttons. The constructor ties the owners' change signals to this object's notify signals, so
 * a change in an owner makes QML call the getter again. Work tied to a page becoming visible waits
 * for that page to call the matching method: the recordings size, for instance, stays unmeasured
 * until dataShown runs.
 */
#include "Settings/SettingsPages.h"

#include "Account/AccountActions.h"
#include "Account/AuthState.h"
#include "Account/LocalDataFolders.h"
#include "Dictation/DictationInsert.h"
#include "Dictation/ParakeetState.h"
#include "Diagnostics/DiagnosticsState.h"
#include "Notes/NotesState.h"
#include "Playback/Speech.h"
#include "Processing/WatchedFolder.h"
#include "Services/RecordingsFolder.h"
#include "Services/Preferences.h"
#include "Settings/SettingsRules.h"
#include "Services/RootStateHooks.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "Services/FileManagerReveal.h"
#include "Services/ProtoAppVersion.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelModelMirror/ModelMirrorAddress.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "SorvelWhisper/ParakeetMirror.h"
#include "SorvelWhisper/WhisperRuntimeConfiguration.h"

#include <QDBusConnection>
#include <QDir>
#include <QJSEngine>

namespace sorvel::proto {

namespace {

// The keys are the contract with QML described at the properties in the header; a key renamed here
// alone would read as undefined there.
QVariantMap rowMap(const SettingsRules::StatusRow& row) {
    return {{QStringLiteral("detail"), row.detail},
            {QStringLiteral("status"), row.status},
            {QStringLiteral("tone"), row.tone},
            {QStringLiteral("button"), row.button},
            {QStringLiteral("buttonEnabled"), row.buttonEnabled}};
}

QString home() {
    return QDir::homePath();
}

} // namespace

// Held through a plain pointer, so no destructor runs at exit and the object cannot be torn down
// before something that still uses it.
SettingsPages& SettingsPages::shared() {
    static SettingsPages* instance = new SettingsPages(nullptr);
    return *instance;
}

// QML gets the same object that C++ callers use. Without CppOwnership the engine would treat the
// singleton as its own and delete it when it goes away, leaving shared() with a dangling pointer.
SettingsPages* SettingsPages::create(QQmlEngine*, QJSEngine*) {
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

SettingsPages::SettingsPages(QObject* parent)
    : QObject(parent) {
    BatchTranscriptionRuntime& batch = BatchTranscriptionRuntime::shared();
    connect(&batch, &BatchTranscriptionRuntime::stateChanged, this, &SettingsPages::meetingModelChanged);
    connect(&ParakeetState::shared(), &ParakeetState::phaseChanged, this, &SettingsPages::dictationModelChanged);
    // Two signals feed one row, because the voice row shows the failure text in place of its
    // description as well as the runtime case.
    connect(&Speech::shared(), &Speech::runtimeChanged, this, &SettingsPages::voiceModelChanged);
    connect(&Speech::shared(), &Speech::failureChanged, this, &SettingsPages::voiceModelChanged);
    WatchedFolder& watched = WatchedFolder::shared();
    // The braced list needs one common type, so it holds just signals of the same signature; a
    // signal with other parameters needs its own connect.
    for (const auto signal : {&WatchedFolder::folderChanged, &WatchedFolder::watchingChanged,
                              &WatchedFolder::lastSeenChanged, &WatchedFolder::watchFailureChanged})
        connect(&watched, signal, this, &SettingsPages::watchedFolderChanged);
    connect(&AuthState::shared(), &AuthState::localOnlyChanged, this, &SettingsPages::profileChanged);
    connect(&AuthState::shared(), &AuthState::emailChanged, this, &SettingsPages::profileChanged);
    // The finished measure changes recordingsLine, but notesLine shares this notify signal and is
    // read again too.
    connect(&m_recordingsSize, &FolderSize::measured, this, &SettingsPages::foldersChanged);
}

namespace {

// The development server's mirror serves the tiny test models under the real names.
bool servesTestModel(const char* manifestKey) {
    // Without an accepted override the answer is false, and the row then names the real model.
    const std::optional<QUrl> manifest =
        mirror::ModelMirrorAddress::acceptedOverride(UserDefaults::standard()->value(QLatin1String(manifestKey)));
    // The host is compared as text, so an override that names the same machine as localhost does
    // not count.
    return manifest && manifest->host() == QLatin1String("127.0.0.1");
}

} // namespace

QVariantMap SettingsPages::meetingModel() const {
    // An absent preparation text becomes an empty string, which the rules take as a cue to show
    // the standing description of the model.
    const BatchTranscriptionRuntime& batch = BatchTranscriptionRuntime::shared();
    return rowMap(SettingsRules::meetingModel(batch.state(), batch.statusText(), batch.preparationText().value_or(QString()),
                                              servesTestModel(whisper::WhisperRuntimeConfiguration::manifestOverrideKey)));
}

QVariantMap SettingsPages::dictationModel() const {
    const ParakeetState& parakeet = ParakeetState::shared();
    return rowMap(SettingsRules::dictationModel(parakeet.phase(), parakeet.statusText(),
                                                servesTestModel(whisper::ParakeetMirror::manifestOverrideKey)));
}

QVariantMap SettingsPages::voiceModel() const {
    const Speech& speech = Speech::shared();
    // Passes on whether a progress value is valid, not how far it has got; the rules need just
    // that to withhold the button.
    return rowMap(SettingsRules::voiceModel(speech.runtimeName(), speech.statusText(),
                                            speech.modelProgressValue().isValid(), speech.failureText()));
}

QVariantMap SettingsPages::everyProgram() const {
    return rowMap(SettingsRules::everyProgram(DictationInsert::canInsert()));
}

QVariantMap SettingsPages::watchedFolder() const {
    const WatchedFolder& watched = WatchedFolder::shared();
    const SettingsRules::WatchRow row = SettingsRules::watchedFolder(
        watched.folderText(), watched.watching(), watched.watchFailureText(), watched.lastSeenText(), home());
    return {{QStringLiteral("detail"), row.detail},
            {QStringLiteral("status"), row.status},
            {QStringLiteral("tone"), row.tone},
            {QStringLiteral("buttons"), row.buttons}};
}

QVariantMap SettingsPages::profile() const {
    const AuthState& auth = AuthState::shared();
    const SettingsRules::ProfileLine line = SettingsRules::profile(auth.localOnly(), auth.email());
    return {{QStringLiteral("letter"), line.letter},
            {QStringLiteral("title"), line.title},
            {QStringLiteral("detail"), line.detail}};
}

QString SettingsPages::notesLine() const {
    return NotesState::shared().pathFor(QString()) + QStringLiteral(" - обычные .md файлы, открываются чем угодно.");
}

// Has three outcomes: the bare path before the first measure finishes, the path with "пусто" for a
// total of 0, and the path with a formatted size above that. A missing folder also measures 0, so
// it reads as "пусто".
QString SettingsPages::recordingsLine() const {
    const QString path = SettingsRules::withHome(RecordingsFolder::path(), home());
    const std::optional<qint64> bytes = m_recordingsSize.bytes();
    if (!bytes) return path;
    return path + QStringLiteral(" · ") + (*bytes > 0 ? DiagnosticsState::sizeText(*bytes) : QStringLiteral("пусто"));
}

bool SettingsPages::demo() const {
    return Preferences::demoData();
}

// The flag is written before the hook and the signal, so whatever reacts to either runs after the
// write. There is no equality check: setting the same value again repeats the refresh and emits
// the signal once more.
void SettingsPages::setDemo(bool on) {
    Preferences::setFlag(QStringLiteral("sorvel.proto.demo"), on);
    callHook(RootStateHooks::shared().refreshAfterDemoSwitch);
    Q_EMIT demoChanged();
}

QString SettingsPages::versionLine() const {
    return ProtoAppVersion::current().line();
}

// QML cannot call a free function in a namespace, so this and the next method forward to the rules
// on its behalf.
QString SettingsPages::memorySourceLine(const QString& day, qint64 traces) const {
    return SettingsRules::memorySourceLine(day, traces);
}

QString SettingsPages::publicLinkLine(const QString& url, qint64 views) const {
    return SettingsRules::publicLinkLine(url, views);
}

void SettingsPages::meetingModelShown() {
    BatchTranscriptionRuntime& batch = BatchTranscriptionRuntime::shared();
    // Just the idle state starts on its own. A failed preparation is not retried by reopening the
    // page; that takes a press of the button.
    if (batch.state().kind == BatchTranscriptionRuntimeState::Case::idle) batch.startPreparation();
}

void SettingsPages::meetingModelAction() {
    BatchTranscriptionRuntime& batch = BatchTranscriptionRuntime::shared();
    // Mirrors the button that SettingsRules::meetingModel offers: "Проверить" when ready,
    // "Подготовить" when failed or idle. While preparing that button is disabled, and a call that
    // arrives anyway does nothing.
    switch (batch.state().kind) {
    case BatchTranscriptionRuntimeState::Case::ready: batch.verify(); break;
    case BatchTranscriptionRuntimeState::Case::failed:
    case BatchTranscriptionRuntimeState::Case::idle: batch.startPreparation(); break;
    case BatchTranscriptionRuntimeState::Case::preparing: break;
    }
}

void SettingsPages::dictationModelAction() {
    // No phase check is made here: the row has no button once ready and a disabled one while the
    // model downloads or loads.
    ParakeetState::shared().prepare();
}

void SettingsPages::voiceModelShown() {
    Speech::shared().refresh();
}

void SettingsPages::voiceModelAction() {
    // Serves both labels of the voice row, "Скачать" and "Подготовить", with the same call.
    Speech::shared().downloadModel();
}

void SettingsPages::everyProgramAction() {
    // No settings pane grants typing into other programs: only an X11 session does.
    TransientNotice::show(
        QStringLiteral("Горячая клавиша и вставка текста во все программы работают только в сеансе X11."));
}

void SettingsPages::dataShown() {
    // The previous total is not cleared, so recordingsLine goes on showing the old size until the
    // new walk finishes and measured fires.
    m_recordingsSize.refresh(RecordingsFolder::path());
}

void SettingsPages::revealRecordings() {
    RecordingsFolder::reveal();
}

void SettingsPages::revealDataFolder() {
    FileManagerReveal::showFile(storage::SorvelStorage::current().dataDirectory(), QDBusConnection::sessionBus(),
                                FileManagerReveal::journalledOnce(QStringLiteral("данные")));
}

void SettingsPages::revealSpeechModels() {
    LocalDataFolders::revealSpeechModels();
}

// The button's visible label is the command, so these strings must match the ones
// SettingsRules::watchedFolder puts in its list. "Выбрать" and "Другая папка" both fall through to
// choose(), and so would a label reworded there but not here.
void SettingsPages::watchAction(const QString& button) {
    WatchedFolder& watched = WatchedFolder::shared();
    if (button == QLatin1String("Повторить"))
        watched.start();
    else if (button == QLatin1String("Не следить"))
        watched.forget();
    else
        watched.choose();
}

void SettingsPages::signIn() {
    AccountActions::shared().requireAccount();
}

} // namespace sorvel::proto
