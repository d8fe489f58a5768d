/*
 * Answers the application's "save as" and "choose folder" questions. The constructor installs
 * hooks that run a coroutine: it asks the desktop's file chooser first and, if that gives neither
 * a choice nor a cancel, the window's own dialog. The window dialog is asked by a signal with a
 * request number, and its reply must come back with that number to wake the waiting coroutine. The
 * remaining code keeps the name a user types from being lost or misread by the dialog.
 */
#include "SorvelProto/Records/ExportPanelHost.h"

#include "Platform/Portal/FileChooser.h"
#include "Platform/Portal/Portal.h"
#include "SorvelProto/Library/ExportPanels.h"
#include "SorvelProto/Processing/DialogRows.h"
#include "SorvelStorage/Async/Event.h"
#include "SorvelStorage/SorvelStorage.h"

#include <QDir>
#include <QFileInfo>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStandardPaths>
#include <QTimer>

namespace sorvel::proto {

// One question put to the window. The map and the waiting coroutine share it, so it outlives its
// removal from the map; chosen left empty means cancelled.
struct ExportPanelHost::Pending {
    async::Event answered;
    std::optional<QString> chosen;
};

namespace {

// The host that answers now. It turns null by itself when that host is destroyed, and a newer host
// replaces an older one.
QPointer<ExportPanelHost>& serving() {
    static QPointer<ExportPanelHost> host;
    return host;
}

// The formats a save dialog offers, by extension.
struct FileKind {
    const char* extension;
    const char* name;
};
// clang-format off
constexpr FileKind kKinds[] = {
    {"srt", "Субтитры SRT"},
    {"vtt", "Субтитры WebVTT"},
    {"md",  "Текст Markdown"},
    {"rtf", "Документ RTF"},
    {"pdf", "Документ PDF"},
};
// clang-format on
constexpr const char* everyFile = "Все файлы";

const FileKind* kindOf(const QString& name) {
    // Only the part after the last dot counts, in either case: "talk.v2.SRT" is offered as srt.
    const QString suffix = QFileInfo(name).suffix();
    for (const FileKind& kind : kKinds)
        if (suffix.compare(QLatin1String(kind.extension), Qt::CaseInsensitive) == 0) return &kind;
    return nullptr;
}

// "talk.srt" gives a "*.srt" filter followed by "*"; a name with an unknown extension gives only
// "*". Each filter has exactly one rule, which nameFilters relies on.
QList<platform::FileChooser::Filter> chooserFilters(const QString& proposedName) {
    QList<platform::FileChooser::Filter> filters;
    if (const FileKind* kind = kindOf(proposedName))
        filters.append({QString::fromUtf8(kind->name), {{0, QStringLiteral("*.") + QLatin1String(kind->extension)}}});
    filters.append({QString::fromUtf8(everyFile), {{0, QStringLiteral("*")}}});
    return filters;
}

// Searches depth first through visual children and returns the first match, or null.
QQuickItem* itemNamed(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* found = itemNamed(child, name)) return found;
    return nullptr;
}

} // namespace

ExportPanelHost::ExportPanelHost(QObject* parent)
    : QObject(parent)
    , m_bus(QDBusConnection::sessionBus()) {
    serving() = this;
    ExportPanels& panels = ExportPanels::shared();
    // The hooks look the host up at each call instead of capturing this, so they stay callable
    // after it is gone and then answer as cancelled.
    panels.saveFile = [](QString name) {
        return serving() ? ask(serving(), false, name, QStringLiteral("Сохранить")) : ExportPanels::cancelled();
    };
    panels.saveFileTitled = [](QString name, QString title) {
        return serving() ? ask(serving(), false, name, QStringLiteral("Сохранить"), title)
                         : ExportPanels::cancelled();
    };
    panels.chooseFolder = [](QString message, QString acceptLabel) {
        return serving() ? ask(serving(), true, message, acceptLabel) : ExportPanels::cancelled();
    };
}

ExportPanelHost::~ExportPanelHost() {
    // Wakes the coroutines still waiting, which would otherwise never finish. Their chosen path is
    // empty, so they report a cancel.
    for (auto& [request, pending] : m_pending)
        pending->answered.set();
}

void ExportPanelHost::setWindow(QWindow* window) {
    if (m_window == window) return;
    m_window = window;
    Q_EMIT windowChanged();
}

QString ExportPanelHost::startFolder() {
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents location may be configured but absent on disk, in which case the home folder
    // is used.
    if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
    return storage::Xdg::home();
}

QStringList ExportPanelHost::nameFilters(const QString& proposedName) {
    QStringList filters;
    for (const platform::FileChooser::Filter& filter : chooserFilters(proposedName))
        filters.append(filter.name + QStringLiteral(" (") + filter.rules.constFirst().pattern + QLatin1Char(')'));
    return filters;
}

// Turns the dialog's URL into a local path, or an empty string when there is none. With the folder
// /home/u/Docs, a typed "a#b.srt" arrives as path "/home/u/Docs/a" and fragment "b.srt"; they are
// joined again to give /home/u/Docs/a#b.srt.
QString ExportPanelHost::chosenPath(const QUrl& chosen, const QUrl& folder) {
    if (chosen.isLocalFile()) return chosen.toLocalFile();
    if (!chosen.scheme().isEmpty() || chosen.isEmpty()) return {};
    // The text the dialog joined, back from the parts the URL parser cut it into.
    QString joined = chosen.path(QUrl::FullyDecoded);
    if (chosen.hasQuery()) joined += QLatin1Char('?') + chosen.query(QUrl::FullyDecoded);
    if (chosen.hasFragment()) joined += QLatin1Char('#') + chosen.fragment(QUrl::FullyDecoded);
    const QString base = folder.isLocalFile() ? folder.toLocalFile() : folder.path(QUrl::FullyDecoded);
    if (base.isEmpty() || !joined.startsWith(base + QLatin1Char('/')))
        return QDir::isAbsolutePath(joined) ? QDir::cleanPath(joined) : QString();
    const QString typed = joined.mid(base.size() + 1);
    if (typed.isEmpty()) return {};
    // The dialog put the folder before whatever was typed, so "/tmp/x.srt" came as
    // "/home/u/Docs//tmp/x.srt". What follows the folder is read as the user meant it: absolute,
    // from home, or relative to the folder.
    if (typed.startsWith(QLatin1Char('/'))) return QDir::cleanPath(typed);
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return QDir::cleanPath(storage::Xdg::home() + typed.mid(1));
    return QDir::cleanPath(QDir(base).filePath(typed));
}

// Parameters are taken by value because the coroutine outlives the hook call that started it. self
// must be non-null on entry, as the hooks ensure.
QCoro::Task<std::optional<QString>> ExportPanelHost::ask(QPointer<ExportPanelHost> self, bool folder, QString text,
                                                         QString acceptLabel, QString title) {
    platform::FileChooser::Question question;
    question.folder = folder;
    question.parentWindow = platform::Portal::parentWindow(self->m_window ? self->m_window->winId() : 0);
    question.currentFolder = startFolder();
    question.acceptLabel = acceptLabel;
    if (folder) {
        question.title = text;
    } else {
        question.currentName = text;
        if (!title.isEmpty()) question.title = title;
        question.filters = chooserFilters(text);
    }
    auto choosing = platform::FileChooser::ask(self->m_bus, question);
    const platform::FileChooser::Answer chosen = co_await choosing;
    if (chosen.outcome == platform::FileChooser::Outcome::chosen) co_return chosen.path;
    // The host may have been destroyed while the chooser was open, so self is checked again before
    // the fallback uses it.
    if (chosen.outcome == platform::FileChooser::Outcome::cancelled || !self) co_return std::nullopt;
    // The desktop has no chooser of its own to offer: the window's dialog.
    auto asking = self->askWindow(folder, text, acceptLabel, title);
    co_return co_await asking;
}

// Not a coroutine itself: the signal is emitted before it returns, while the referenced arguments
// are valid, and only wait suspends. The request is registered before the signal, so a handler
// that answers at once still finds it.
QCoro::Task<std::optional<QString>> ExportPanelHost::askWindow(bool folder, const QString& text,
                                                               const QString& acceptLabel,
                                                               const QString& title) {
    const int request = ++m_next;
    auto pending = std::make_shared<Pending>();
    m_pending.emplace(request, pending);
    const QString start = startFolder();
    if (folder)
        Q_EMIT folderRequested(request, text, acceptLabel, QUrl::fromLocalFile(start));
    else
        Q_EMIT saveRequested(request, QUrl::fromLocalFile(QDir(start).filePath(text)), QUrl::fromLocalFile(start),
                             nameFilters(text), title);
    return wait(std::move(pending));
}

QCoro::Task<std::optional<QString>> ExportPanelHost::wait(std::shared_ptr<Pending> pending) {
    co_await pending->answered;
    co_return pending->chosen;
}

// The first answer wins: the entry is removed before the waiter is woken, and a repeated or
// unknown number is ignored. An empty path counts as a cancel. The choice must be stored before
// the event is set, since the waiter reads it on waking.
void ExportPanelHost::settle(int request, std::optional<QString> chosen) {
    const auto found = m_pending.find(request);
    if (found == m_pending.end()) return;
    const std::shared_ptr<Pending> pending = found->second;
    m_pending.erase(found);
    if (chosen && !chosen->isEmpty()) pending->chosen = std::move(chosen);
    pending->answered.set();
}

void ExportPanelHost::answer(int request, const QUrl& chosen) {
    settle(request, chosen.isLocalFile() ? std::optional(chosen.toLocalFile()) : std::nullopt);
}

void ExportPanelHost::keepTypedName() {
    // A name typed in an earlier dialog must not be restored into this one.
    m_typedName.clear();
    auto* window = qobject_cast<QQuickWindow*>(m_window.data());
    DialogRows::follow(window);
    QQuickItem* field = window ? itemNamed(window->contentItem(), QStringLiteral("fileNameTextField")) : nullptr;
    // The dialog may reuse its field; connecting again would run each handler twice.
    if (!field || field == m_nameField.data()) return;
    m_nameField = field;
    // Connected by signal name, because the field is known here only as a QQuickItem, which does
    // not declare these signals.
    connect(field, SIGNAL(textEdited()), this, SLOT(nameTyped()));
    // After the dialog's own handler, which took the name and showed its last part.
    connect(field, SIGNAL(editingFinished()), this, SLOT(nameTaken()));
    connect(field, SIGNAL(accepted()), this, SLOT(nameAccepted()));
}

void ExportPanelHost::showFolderItself(QObject* dialog) {
    if (!dialog) return;
    auto* window = qobject_cast<QQuickWindow*>(m_window.data());
    DialogRows::follow(window);
    // Clears the list's highlighted row first, then makes the folder being shown the selection, so
    // accepting without a click can return that folder.
    if (QQuickItem* list = window ? itemNamed(window->contentItem(), QStringLiteral("folderDialogListView")) : nullptr)
        list->setProperty("currentIndex", -1);
    dialog->setProperty("selectedFolder", dialog->property("currentFolder"));
}

void ExportPanelHost::nameAccepted() {
    // The field says accepted before it finishes editing, when the dialog takes the name.
    QTimer::singleShot(0, this, &ExportPanelHost::nameReturned);
}

// textEdited follows user edits only, so text the dialog sets itself does not overwrite the
// remembered name.
void ExportPanelHost::nameTyped() {
    if (m_nameField) m_typedName = m_nameField->property("text").toString();
}

// Puts back the full text after the dialog shortened it: "~/talks/a.srt" shown as "a.srt" becomes
// "~/talks/a.srt" again. An empty remembered name means the user typed nothing, and the field is
// left alone.
void ExportPanelHost::nameTaken() {
    if (!m_nameField || m_typedName.isEmpty()) return;
    if (m_nameField->property("text").toString() != m_typedName) m_nameField->setProperty("text", m_typedName);
}

void ExportPanelHost::answerSave(int request, const QUrl& chosen, const QUrl& folder) {
    // A URL that yields no path gives an empty string, which settle treats as a cancel.
    settle(request, chosenPath(chosen, folder));
}

} // namespace sorvel::proto
