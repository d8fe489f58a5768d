/*
 * Answers the menu bar's questions from AppState and NotesState and hands its actions to the
 * objects that carry them out. The getters keep nothing of their own: they read the live state at
 * each call, and QML reads them again when the single changed signal fires. The static rules take
 * route, record or undo step as arguments, and the member getters of the same name feed them the
 * present values.
 */
#include "MainWindow/ProtoCommands.h"

#include "Detail/TranscriptEdit.h"
#include "Library/Export.h"
#include "Notes/NotesState.h"
#include "Processing/DocumentNotes.h"
#include "Processing/ImportQueue.h"
#include "RootState/AppState.h"
#include "SorvelStorage/Async/Detach.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QJSEngine>

namespace sorvel::proto {

// Made on first use and never deleted, so C++ and QML share one object that no static destruction
// at exit can pull away.
ProtoCommands& ProtoCommands::shared() {
    static ProtoCommands* instance = new ProtoCommands(AppState::shared(), nullptr);
    return *instance;
}

ProtoCommands* ProtoCommands::create(QQmlEngine*, QJSEngine*) {
    // QML would otherwise take ownership of what create returns and delete the shared object along
    // with its engine.
    QJSEngine::setObjectOwnership(&shared(), QJSEngine::CppOwnership);
    return &shared();
}

ProtoCommands::ProtoCommands(AppState& state, QObject* parent)
    : QObject(parent)
    , m_state(state) {
    // One signal serves all the properties, so whatever a getter starts to read must be connected
    // here too, or its menu item goes stale. The loop works because these signals have one pointer
    // type; NotesState is another class and needs its own connect.
    for (const auto signal : {&AppState::undoStackChanged, &AppState::routeChanged, &AppState::currentChanged,
                              &AppState::laneShownChanged, &AppState::filterChanged, &AppState::favouriteNoteSelectedChanged})
        connect(&state, signal, this, &ProtoCommands::changed);
    connect(&NotesState::shared(), &NotesState::selectedChanged, this, &ProtoCommands::changed);
}

bool ProtoCommands::recordingInView(Route route, const std::optional<Item>& current) {
    return route == Route::library && current && current->kind == ItemKind::recording;
}

bool ProtoCommands::recordInView(Route route, const std::optional<Item>& current) {
    return route == Route::library && current.has_value();
}

QString ProtoCommands::undoTitle(const std::optional<QString>& newestStep) {
    return newestStep ? QStringLiteral("Отменить ") + *newestStep : QStringLiteral("Отменить");
}

QString ProtoCommands::laneTitle(Route route, bool laneShown) {
    if (route == Route::library) return QStringLiteral("Список файлов закреплён");
    return laneShown ? QStringLiteral("Скрыть боковую панель") : QStringLiteral("Показать боковую панель");
}

QString ProtoCommands::undoTitle() const {
    const auto& stack = m_state.undoStack();
    // last() may not be called on an empty list, so emptiness is tested first. A newest step
    // titled "удаление" gives "Отменить удаление", an empty stack the bare "Отменить".
    return undoTitle(stack.isEmpty() ? std::nullopt : std::optional<QString>(stack.last().title));
}

bool ProtoCommands::canUndo() const {
    return !m_state.undoStack().isEmpty();
}

QString ProtoCommands::laneTitle() const {
    return laneTitle(m_state.route(), m_state.laneShown());
}

bool ProtoCommands::laneEnabled() const {
    return m_state.route() != Route::library;
}

bool ProtoCommands::recordingInView() const {
    return recordingInView(m_state.route(), m_state.current());
}

bool ProtoCommands::noteInView() const {
    // A selected note alone isn't enough: the library must be on screen, showing either the notes
    // filter or a favourite that is a note.
    if (m_state.route() != Route::library || !NotesState::shared().selected()) return false;
    return m_state.filter() == Filter::notes || m_state.currentFavouriteNote().has_value();
}

bool ProtoCommands::recordInView() const {
    return recordInView(m_state.route(), m_state.current());
}

bool ProtoCommands::onTasks() const {
    return m_state.route() == Route::tasks;
}

void ProtoCommands::pasteAsNote() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    pasteAsNote(clipboard ? clipboard->text() : QString());
}

void ProtoCommands::pasteAsNote(const QString& text) {
    if (text.trimmed().isEmpty()) {
        m_state.showNotice(QStringLiteral("В буфере нет текста"));
        return;
    }
    DocumentNotes::savePasted(text);
}

void ProtoCommands::remove() {
    // The current record can still be set on another route, so the route is tested as well;
    // otherwise the menu could ask to delete a record that isn't on screen.
    if (const std::optional<Item> current = m_state.current(); current && m_state.route() == Route::library)
        m_state.requestDelete(*current);
}

void ProtoCommands::findReplace() {
    // The pane on screen decides whose text is searched: the open note's, else the transcript's.
    if (noteInView()) return NotesState::shared().setFindOpen(true);
    TranscriptEdit::shared().setFindOpen(true);
}

void ProtoCommands::openFiles() {
    ImportQueue::shared().openPanel();
}

void ProtoCommands::exportAll() {
    using Export::Format;
    async::detach(Export::saveAll({Format::srt, Format::vtt, Format::md, Format::rtf}),
                  QStringLiteral("меню: выгрузка расшифровок"));
}

} // namespace sorvel::proto
