/*
 * Keeps a copy of the shown record and answers the view's properties from it and from the shared
 * services. Setting a new id or a change in the library leads to reload, which takes a fresh copy
 * and then emits the signals that make bindings read again; player, speech, title, editing and
 * hotkey signals are passed on directly. Actions go the other way, to the library, app state,
 * player or hooks. With no record for the id, the record's own properties fall back to empty or
 * default values and choose does nothing.
 */
#include "DetailState.h"

#include "DetailHooks.h"
#include "DetailRules.h"
#include "SummaryTab.h"
#include "TranscriptEdit.h"

#include "SorvelProto/Dictation/Hotkeys.h"
#include "SorvelProto/Library/Clipboard.h"
#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/Title.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Playback/Sound.h"
#include "SorvelProto/Playback/Speech.h"
#include "SorvelProto/RootState/AppState.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Services/FileManagerReveal.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelStorage/Async/Detach.h"

namespace sorvel::proto {

DetailState::DetailState(QObject* parent)
    : QObject(parent) {
    Library& library = Library::shared();
    const auto again = [this] { reload(); };
    // Another record's change, a step of an import among them, leaves this one as it was.
    const auto ifChanged = [this] {
        // Both sides are optional, so a record that vanished or appeared counts as a change too.
        if (Library::shared().item(m_itemID) != m_item) reload();
    };
    connect(&library, &Library::recordChanged, this, ifChanged);
    connect(&library, &Library::recordedChanged, this, ifChanged);
    // These reload without comparing: the playback area also depends on the library's stored
    // turns, which are asked for separately from m_item.
    connect(&library, &Library::recordedReset, this, again);
    connect(&library, &Library::transcriptRevisionChanged, this, again);
    connect(&library, &Library::demoRevisionChanged, this, again);
    Playback& playback = Playback::shared();
    connect(&playback, &Playback::stateChanged, this, &DetailState::playbackAreaChanged);
    connect(&playback, &Playback::rateChanged, this, &DetailState::rateChanged);
    // Reading aloud comes first in the playback area, so a change of speech source can change the
    // area just as the player's state can.
    connect(&Speech::shared(), &Speech::sourceChanged, this, &DetailState::playbackAreaChanged);
    connect(&AppState::shared(), &AppState::favouriteIDsChanged, this, &DetailState::favouriteChanged);
    connect(&AutoTitle::shared(), &AutoTitle::busyChanged, this, &DetailState::autoTitleChanged);
    // The menu's first entry follows the editing mode, and its rename entry shows the hotkey's
    // chord.
    connect(&TranscriptEdit::shared(), &TranscriptEdit::editingChanged, this, &DetailState::menuChanged);
    connect(&Hotkeys::shared(), &Hotkeys::changed, this, &DetailState::menuChanged);
}

void DetailState::setItemID(int id) {
    // The id starts at 0, so setting 0 first loads nothing.
    if (m_itemID == id) return;
    m_itemID = id;
    reload();
}

void DetailState::reload() {
    // Replaced before the signals, since bindings call the getters again when they fire. The rate
    // and the menu do not depend on the record, so neither is announced here.
    m_item = Library::shared().item(m_itemID);
    Q_EMIT itemChanged();
    Q_EMIT favouriteChanged();
    Q_EMIT memoryChanged();
    Q_EMIT playbackAreaChanged();
    Q_EMIT autoTitleChanged();
}

QString DetailState::kind() const {
    return m_item ? kindName(m_item->kind) : QString();
}

QString DetailState::title() const {
    return m_item ? m_item->title : QString();
}

QString DetailState::shownTitle() const {
    return Title::shown(title());
}

QString DetailState::metaLine() const {
    return m_item ? DetailRules::metaLine(*m_item) : QString();
}

QString DetailState::duration() const {
    return m_item ? m_item->duration : QString();
}

QString DetailState::transcriptTabTitle() const {
    return DetailRules::transcriptTabTitle(m_item ? m_item->kind : ItemKind::recording);
}

QVariantList DetailState::shares() const {
    QVariantList out;
    if (!m_item) return out;
    for (const Share& share : m_item->shares)
        out.append(QVariantMap{{QStringLiteral("color"), share.voice.color}, {QStringLiteral("weight"), share.weight}});
    return out;
}

QString DetailState::origin() const {
    return m_item ? m_item->origin.value_or(QString()) : QString();
}

QString DetailState::originLabel() const {
    // Without a record this reads like a link's label, and originIcon falls back the same way.
    return DetailRules::originLabel(m_item ? m_item->kind : ItemKind::link);
}

QString DetailState::originIcon() const {
    return DetailRules::originIcon(m_item ? m_item->kind : ItemKind::link);
}

bool DetailState::inMemory() const {
    return m_item && m_item->inMemory;
}

bool DetailState::favourite() const {
    return m_item && AppState::shared().isFavourite(*m_item);
}

bool DetailState::remembered() const {
    // An empty std::function throws when called, so it is tested first; with no hook the record
    // counts as not remembered.
    const auto& has = DetailHooks::shared().memoryHas;
    return m_item && has && has(memoryKey());
}

QString DetailState::memoryKey() const {
    return DetailRules::memoryKey(m_itemID);
}

QString DetailState::playbackArea() const {
    // Comes before the speech check, so a screen without a record shows nothing even while a text
    // is being read.
    if (!m_item) return DetailRules::caseName(DetailRules::PlaybackArea::nothing);
    const bool reading = Speech::shared().source().has_value();
    return DetailRules::caseName(DetailRules::playbackArea(reading, Playback::shared().state(), m_itemID, m_item->kind,
                                                           Library::shared().storedTurns(m_itemID).has_value()));
}

QString DetailState::rateText() const {
    return DetailRules::rateLabel(Playback::shared().rate());
}

bool DetailState::autoTitleBusy() const {
    return m_item && AutoTitle::shared().busy() == m_itemID;
}

// Filling a hook emits no signal here, so a menu already read gains the entry only when it is read
// again.
QVariantList DetailState::menu() const {
    QVariantList out;
    const DetailHooks& hooks = DetailHooks::shared();
    const QString renameChord = Hotkeys::shared().combo(HotkeyAction::rename).label();
    for (const DetailRules::MenuEntry& entry : DetailRules::recordMenu(TranscriptEdit::shared().editing(), renameChord)) {
        // An item whose owner is not built yet is left out rather than left silent.
        if (entry.action == QLatin1String("readSummary") && !hooks.readSummaryAloud) continue;
        if (entry.action == QLatin1String("retranscribe") && !hooks.retranscribe) continue;
        out.append(QVariantMap{{QStringLiteral("title"), entry.title},
                               {QStringLiteral("icon"), entry.icon},
                               {QStringLiteral("shortcut"), entry.shortcut},
                               {QStringLiteral("destructive"), entry.destructive},
                               {QStringLiteral("checked"), entry.checked},
                               {QStringLiteral("action"), entry.action}});
    }
    return out;
}

bool DetailState::memoryAvailable() const {
    const DetailHooks& hooks = DetailHooks::shared();
    // Both are needed, one to show the state and one to change it. The property is CONSTANT, so
    // bindings do not follow a hook filled later.
    return hooks.memoryHas && hooks.memoryToggle;
}

// The names are those of DetailRules::recordMenu; one that matches no branch does nothing.
void DetailState::choose(const QString& action) {
    if (!m_item) return;
    AppState& app = AppState::shared();
    TranscriptEdit& edit = TranscriptEdit::shared();
    // A copy, because an action can change the library and make reload replace m_item while the
    // record is still in use.
    const Item item = *m_item;
    if (action == QLatin1String("edit")) edit.setEditing(!edit.editing());
    else if (action == QLatin1String("find")) edit.setFindOpen(true);
    // The record shown, not whatever the lane has selected.
    else if (action == QLatin1String("revert")) edit.revert(item.id);
    else if (action == QLatin1String("readSummary")) readSummary();
    else if (action == QLatin1String("copy")) copyTranscript();
    else if (action == QLatin1String("srt"))
        async::detach(Export::saveOne(item, Export::Format::srt), QStringLiteral("запись: сохранение"));
    else if (action == QLatin1String("md"))
        async::detach(Export::saveOne(item, Export::Format::md), QStringLiteral("запись: сохранение"));
    else if (action == QLatin1String("rtf"))
        async::detach(Export::saveOne(item, Export::Format::rtf), QStringLiteral("запись: сохранение"));
    else if (action == QLatin1String("rename")) app.startRename();
    else if (action == QLatin1String("reveal")) reveal();
    else if (action == QLatin1String("retranscribe")) {
        if (const auto& run = DetailHooks::shared().retranscribe) run(item);
    } else if (action == QLatin1String("delete")) {
        if (app.route() != Route::library) return;
        if (const auto current = app.current()) app.requestDelete(*current);
    }
}

void DetailState::copyTranscript() {
    // Takes unsaved edits in, so the clipboard gets the text as it is currently edited.
    const QString text = DetailRules::copyText(Library::shared().turns(m_itemID), TranscriptEdit::shared().edited());
    Clipboard::put(text, QStringLiteral("Расшифровка скопирована"),
                   QStringLiteral("Не удалось скопировать расшифровку"));
}

void DetailState::reveal() {
    const auto audio = Library::shared().audio(m_itemID);
    if (!audio) return TransientNotice::show(QStringLiteral("Файл записи не найден"));
    FileManagerReveal::showFile(*audio, m_bus, FileManagerReveal::journalledOnce(QStringLiteral("запись")));
}

void DetailState::openOrigin() {
    if (!m_item) return;
    // The library's audio path also serves as a document's stored file; for other kinds
    // originAction ignores it.
    const auto action =
        DetailRules::originAction(m_item->kind, m_item->origin, Library::shared().audio(m_itemID));
    switch (action.kind) {
    case DetailRules::OriginAction::Kind::revealFile:
        FileManagerReveal::showFile(action.file, m_bus, FileManagerReveal::journalledOnce(QStringLiteral("оригинал")));
        break;
    case DetailRules::OriginAction::Kind::openAddress: FileManagerReveal::opener()(action.address); break;
    case DetailRules::OriginAction::Kind::notice: TransientNotice::show(action.notice); break;
    }
}

void DetailState::readSummary() {
    // Switches the tab first, so the summary tab is chosen even when the notice says there is
    // nothing to read.
    AppState::shared().setTab(DetailTab::summary);
    const auto text = SummaryTab::spokenTextOf(m_itemID);
    if (!text) return TransientNotice::show(QStringLiteral("Саммари ещё не собрано - читать нечего"));
    if (const auto& read = DetailHooks::shared().readSummaryAloud) read(*text);
}

void DetailState::commitRename(const QString& draft) {
    // The draft goes to the library as typed, and no result is looked at before the rename ends.
    Library::shared().rename(m_itemID, draft);
    AppState::shared().setRenamingID(std::nullopt);
    Sound::mark.tap();
}

void DetailState::cancelRename() {
    AppState::shared().setRenamingID(std::nullopt);
}

void DetailState::toggleFavourite() {
    if (m_item) AppState::shared().toggleFavourite(*m_item);
}

void DetailState::autoTitle() {
    if (m_item) AutoTitle::shared().rename(*m_item);
}

QString DetailState::memoryText() const {
    return DetailRules::memoryText(Library::shared().turns(m_itemID), TranscriptEdit::shared().edited());
}

void DetailState::toggleMemory() {
    if (!m_item) return;
    if (const auto& toggle = DetailHooks::shared().memoryToggle) {
        // The text is built when the hook asks for it, with the edits of that moment. The lambda
        // holds the id by value and not this object, so it stays usable after the screen moves to
        // another record or closes.
        const int item = m_itemID;
        toggle(memoryKey(), Title::shown(m_item->title),
               [item] { return DetailRules::memoryText(Library::shared().turns(item), TranscriptEdit::shared().edited()); },
               item);
    }
    // Emitted at once, for a hook that has already answered; a later answer can be announced
    // through refreshMemory.
    Q_EMIT memoryChanged();
}

void DetailState::remember() {
    Sound::mark.tap();
    // Asked first so that a record already remembered is not toggled back out.
    if (!remembered()) toggleMemory();
}

void DetailState::togglePlayer() {
    Playback& playback = Playback::shared();
    if (!playback.state().takesCommands()) return;
    playback.toggle();
}

void DetailState::toggleFallback() {
    // Goes through the app state, where togglePlayer speaks to the player directly.
    AppState::shared().togglePlay();
}

} // namespace sorvel::proto
