#include "Notes/NoteEditorState.h"

#include "Notes/NoteRowRules.h"
#include "Notes/NoteSummary.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "SorvelProto/Dictation/Hotkeys.h"
#include "SorvelProto/Library/Export.h"
#include "SorvelProto/Playback/Speech.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Titles/AutoTitle.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelStorage/Async/Detach.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>

namespace sorvel::proto {

NoteEditorState::NoteEditorState(QObject* parent)
    : NoteEditorState(NotesState::shared(), parent) {}

NoteEditorState::NoteEditorState(NotesState& notes, QObject* parent)
    : QObject(parent)
    , m_notes(&notes) {
    // The pane's content is built for the open note, within the turn that opened it: a hang
    // meanwhile is named after it. Connected first, so the label is set before the building.
    const auto building = [] { Trace::setBusy(QStringLiteral("заметка · отрисовка редактора")); };
    connect(&notes, &NotesState::selectedChanged, this, building);
    building();
    for (auto signal : {&NotesState::notesChanged, &NotesState::selectedChanged, &NotesState::textChanged,
                        &NotesState::deletingURLsChanged, &NotesState::favouritePathsChanged})
        connect(&notes, signal, this, &NoteEditorState::changed);
    connect(&Speech::shared(), &Speech::sourceChanged, this, &NoteEditorState::changed);
    connect(&Speech::shared(), &Speech::speakingChanged, this, &NoteEditorState::changed);
    connect(&AutoTitle::shared(), &AutoTitle::busyChanged, this, &NoteEditorState::changed);
    connect(&Hotkeys::shared(), &Hotkeys::changed, this, &NoteEditorState::changed);
}

QList<NoteEditorState::Entry> NoteEditorState::menu(const Facts& facts, const QString& findShortcut) {
    const bool hasText = !facts.text.trimmed().isEmpty();
    const bool operable = facts.hasNote && !facts.deleting;
    return {
        {QStringLiteral("read"), facts.readingNote ? QStringLiteral("Остановить чтение") : QStringLiteral("Прочитать вслух"),
         QStringLiteral("speaker.wave.2"), {}, false, facts.readingNote || hasText},
        {QStringLiteral("summary"), QStringLiteral("Собрать AI-саммари"), QStringLiteral("sparkles"), {}, false,
         facts.hasNote && hasText},
        {QStringLiteral("find"), QStringLiteral("Найти и заменить"), QStringLiteral("text.magnifyingglass"), findShortcut,
         false, operable},
        {QStringLiteral("copy"), QStringLiteral("Копировать текст"), QStringLiteral("doc.on.doc"), {}, false, true},
        {QStringLiteral("reveal"), QStringLiteral("Показать в файловом менеджере"), QStringLiteral("folder"), {}, false,
         true},
        {QStringLiteral("duplicate"), QStringLiteral("Дублировать"), QStringLiteral("doc.on.doc"), {}, false, operable},
        // The local model renames the file it was given: it must stay where it is meanwhile.
        {QStringLiteral("move"), QStringLiteral("Переместить в папку…"), QStringLiteral("folder.badge.plus"), {}, false,
         operable && !facts.titling},
        {QStringLiteral("saveCopy"), QStringLiteral("Сохранить как…"), QStringLiteral("square.and.arrow.down"), {}, false,
         operable},
        {QStringLiteral("pdf"), QStringLiteral("Экспорт в PDF"), QStringLiteral("doc.richtext"), {}, false, hasText},
        {QStringLiteral("trash"), QStringLiteral("Удалить"), QStringLiteral("trash"), {}, true,
         operable && !facts.titling},
    };
}

QString NoteEditorState::meta(bool hasNode, bool deleting, const QString& edited, qint64 bytes) {
    if (!hasNode) return QStringLiteral("ЗАМЕТКА");
    if (deleting) return QStringLiteral("ЗАМЕТКА · УДАЛЯЮ…");
    return QStringLiteral("ЗАМЕТКА · ") + edited.toUpper() + QStringLiteral(" · ") + NoteRowRules::sizeText(bytes);
}

QString NoteEditorState::name() const {
    if (!m_notes || !m_notes->selected()) return {};
    const auto node = m_notes->node(m_notes->selected());
    // A note just renamed or created may not be in the tree until it is read again.
    return node ? node->name : QFileInfo(*m_notes->selected()).completeBaseName();
}

bool NoteEditorState::hasNote() const {
    return m_notes && m_notes->node(m_notes->selected()).has_value();
}

QString NoteEditorState::meta() const {
    if (!m_notes) return meta(false, false, {}, 0);
    const auto node = m_notes->node(m_notes->selected());
    if (!node) return meta(false, false, {}, 0);
    return meta(true, m_notes->isDeleting(node->url), node->edited(), node->bytes);
}

bool NoteEditorState::fromMeeting() const {
    return hasNote() && NoteRowRules::fromMeeting(*m_notes->selected());
}

bool NoteEditorState::favourite() const {
    return m_notes && m_notes->selected() && m_notes->isFavourite(*m_notes->selected());
}

bool NoteEditorState::deleting() const {
    return m_notes && m_notes->isDeleting(m_notes->selected());
}

bool NoteEditorState::titling() const {
    return AutoTitle::shared().busy() == AutoTitle::noteMarker;
}

NoteEditorState::Facts NoteEditorState::facts() const {
    Facts facts;
    facts.hasNote = hasNote();
    facts.text = m_notes ? m_notes->text() : QString();
    facts.deleting = deleting();
    facts.readingNote = Speech::shared().source() == Speech::Source::note;
    facts.titling = titling();
    return facts;
}

QVariantList NoteEditorState::menuList() const {
    QVariantList out;
    for (const Entry& entry : menu(facts(), Hotkeys::shared().label(QStringLiteral("findReplace"))))
        out.append(QVariantMap{{QStringLiteral("action"), entry.action},
                               {QStringLiteral("title"), entry.title},
                               {QStringLiteral("icon"), entry.icon},
                               {QStringLiteral("shortcut"), entry.shortcut},
                               {QStringLiteral("destructive"), entry.destructive},
                               {QStringLiteral("enabled"), entry.enabled}});
    return out;
}

bool NoteEditorState::memoryAvailable() const {
    const auto& available = NotesHooks::shared().memoryAvailable;
    return available && available();
}

QString NoteEditorState::memoryKey() const {
    const auto selected = m_notes ? m_notes->selected() : std::nullopt;
    return QStringLiteral("note:") + (selected ? *selected : QStringLiteral("none"));
}

QString NoteEditorState::conflictText() {
    return NotesState::conflictMessage;
}

void NoteEditorState::choose(const QString& action) {
    if (!m_notes) return;
    const Facts now = facts();
    const QList<Entry> entries = menu(now, {});
    const auto entry = std::find_if(entries.cbegin(), entries.cend(), [&](const Entry& e) { return e.action == action; });
    if (entry == entries.cend() || !entry->enabled) return;
    NotesState& notes = *m_notes;
    const QString title = hasNote() ? name() : QStringLiteral("Заметка");
    if (action == QLatin1String("read")) {
        if (now.readingNote) Speech::shared().stop();
        else Speech::shared().read(Speech::Source::note, notes.text());
    } else if (action == QLatin1String("summary")) {
        NoteSummary::build(title, notes.text(), notes.selected());
    } else if (action == QLatin1String("find")) {
        notes.setFindOpen(true);
    } else if (action == QLatin1String("copy")) {
        copyText();
    } else if (action == QLatin1String("reveal")) {
        notes.reveal(notes.selected());
    } else if (action == QLatin1String("duplicate")) {
        notes.duplicate();
    } else if (action == QLatin1String("move")) {
        notes.movePrompt();
    } else if (action == QLatin1String("saveCopy")) {
        notes.saveCopy();
    } else if (action == QLatin1String("pdf")) {
        async::detach(Export::savePDF(title, notes.text()), QStringLiteral("заметка: PDF"));
    } else if (action == QLatin1String("trash")) {
        if (notes.selected()) notes.trash(*notes.selected());
    }
}

void NoteEditorState::autoTitle() {
    if (!m_notes || !m_notes->selected()) return;
    const QString was = hasNote() ? name() : QStringLiteral("Без названия");
    AutoTitle::shared().renameNote(*m_notes->selected(), m_notes->text(), was);
}

void NoteEditorState::copyText() {
    if (!m_notes) return;
    const QString& text = m_notes->text();
    if (text.isEmpty()) return TransientNotice::show(QStringLiteral("Заметка пуста - копировать нечего"));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    TransientNotice::show(QStringLiteral("Текст заметки скопирован"));
}

void NoteEditorState::toggleReading() {
    if (!m_notes) return;
    if (Speech::shared().source()) Speech::shared().toggle();
    else Speech::shared().read(Speech::Source::note, m_notes->text());
}

} // namespace sorvel::proto
