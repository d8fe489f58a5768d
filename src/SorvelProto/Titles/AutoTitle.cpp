/*
 * Turns a title request into a model exchange and then a rename. The record and note entry points
 * check that there is enough text, claim the single busy slot and pack what differs between them
 * into a Naming, which one shared coroutine carries through to the end. That coroutine waits for a
 * title, frees the slot, applies the rename and only then remembers the title, so later requests
 * under the same key can avoid it. Notices, sound, unsaved edits and note renaming go through the
 * shared hooks.
 */
#include "SorvelProto/Titles/AutoTitle.h"

#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/LocalModel/LocalModel.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelVault/VaultFileError.h"
#include "SorvelVault/VaultFileService.h"

#include <QFileInfo>

namespace sorvel::proto {
namespace {

// What a title must have to be worth asking for.
constexpr int enoughCharacters = 81;

QString firstCharacters(std::exception_ptr error) {
    // Cuts the description to at most 160 graphemes, which bounds what one failure adds to the
    // trace.
    return Graphemes::prefix(describe(error), 160);
}

} // namespace

AutoTitle::Hooks& AutoTitle::Hooks::shared() {
    static Hooks hooks;
    return hooks;
}

AutoTitle::AutoTitle(LocalModel& model, Library& library, QObject* parent)
    : QObject(parent)
    , m_model(&model)
    , m_library(&library) {}

AutoTitle& AutoTitle::shared() {
    // Never destroyed, like the model and the library it uses.
    static AutoTitle* const instance = new AutoTitle(LocalModel::shared(), Library::shared());
    return *instance;
}

QString AutoTitle::withDate(const QString& title, const QDateTime& date) {
    return title + QStringLiteral(" · ") + DateName::format(date, QStringLiteral("d MMMM"));
}

void AutoTitle::setBusy(std::optional<int> busy) {
    // An unchanged value emits nothing, so busyChanged always means a real change.
    if (m_busy == busy) return;
    m_busy = busy;
    Q_EMIT busyChanged();
}

void AutoTitle::notice(const QString& text) const {
    if (const auto& show = Hooks::shared().showNotice) show(text);
}

// ---- Records ----

void AutoTitle::renameRecord(int item) {
    if (!m_library) return;
    // An id that matches no item ends the loop without a notice.
    for (const Item& candidate : m_library->items())
        if (candidate.id == item) return rename(candidate);
}

void AutoTitle::rename(const Item& item) {
    // A request made while another runs is dropped silently, not queued.
    if (m_busy || !m_library) return;
    const QList<Turn> turns = m_library->turns(item.id);
    switch (material(turns)) {
    case Material::nothing:
        notice(QStringLiteral("Пока нечего читать - расшифровки нет"));
        return;
    case Material::tooLittle:
        notice(QStringLiteral("Слишком мало текста, чтобы придумать название"));
        return;
    case Material::enough:
        break;
    }
    // Claimed before the task is created, so a second request meanwhile stops at the check above.
    setBusy(item.id);
    // Titles already accepted for this record shift the excerpt: with two of them, attempt n asks
    // for excerpt 2 + n.
    const int skip = int(m_offered.value(item.id).size());
    Naming naming;
    naming.key = item.id;
    // The turns are a snapshot from the time of the request, while unsaved edits are fetched anew
    // for each attempt.
    naming.excerptFor = [turns, skip](int attempt) {
        const auto& edited = Hooks::shared().editedTurns;
        return excerpt(turns, skip + attempt, edited ? edited() : QHash<QUuid, QString>());
    };
    // Copies the id and date because the item reference may be gone when the title arrives; the
    // library is checked again for the same reason.
    naming.apply = [this, id = item.id, date = item.date](const QString& title) {
        return m_library && m_library->rename(id, withDate(title, date));
    };
    naming.was = item.title;
    naming.failureLine = QStringLiteral("название: модель не ответила - ");
    naming.doneLine = QStringLiteral("название придумано моделью: ");
    async::detach(name(std::move(naming)), QStringLiteral("название: запрос к модели"), this);
}

QCoro::Task<> AutoTitle::name(Naming naming) {
    // The object can be destroyed while the coroutine is suspended, so self is tested after the
    // wait, on both paths, before any member is touched.
    QPointer<AutoTitle> self(this);
    std::optional<QString> title;
    try {
        auto choosing = choose(m_model, naming.excerptFor, m_offered.value(naming.key));
        title = co_await choosing;
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (!self) co_return;
        setBusy(std::nullopt);
        notice(explain(error));
        Trace::write(Trace::Kind::failure, naming.failureLine + firstCharacters(error));
        co_return;
    }
    if (!self) co_return;
    setBusy(std::nullopt);
    if (!title) {
        notice(QStringLiteral("Модель не придумала название"));
        co_return;
    }
    // A record deleted meanwhile or already so named, a note rename refused: nothing changed, so
    // nothing is told.
    if (!naming.apply(*title)) co_return;
    // Stores the bare title, without the date or file name changes that apply makes.
    m_offered[naming.key].append(*title);
    notice(QStringLiteral("Было: ") + naming.was);
    Trace::write(Trace::Kind::action, naming.doneLine + *title);
    if (const auto& play = Hooks::shared().playReady) play();
}

// ---- Notes ----

void AutoTitle::renameNote(const QString& path, const QString& text, const QString& was) {
    if (m_busy) return;
    const QString trimmed = text.trimmed();
    // Counted after trimming: 80 graphemes are refused, 81 pass.
    if (Graphemes::count(trimmed) < enoughCharacters) {
        notice(QStringLiteral("Слишком мало текста, чтобы придумать название"));
        return;
    }
    setBusy(noteMarker);
    Naming naming;
    // Notes share one key, so a title accepted for one note is also avoided for the others.
    naming.key = noteMarker;
    naming.excerptFor = [text = excerpt(trimmed)](int) { return text; };
    naming.apply = [this, path](const QString& title) { return renameNoteFile(path, fileName(title)); };
    naming.was = was;
    naming.failureLine = QStringLiteral("название заметки: ");
    naming.doneLine = QStringLiteral("название заметки придумано моделью: ");
    async::detach(name(std::move(naming)), QStringLiteral("название заметки: запрос к модели"), this);
}

bool AutoTitle::renameNoteFile(const QString& path, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() ||
        trimmed == vault::VaultFileService::stripKnownExtension(QFileInfo(path).fileName()))
        return false;
    const auto& rename = Hooks::shared().renameNote;
    if (!rename) return false;
    const std::optional<QString> renamed = rename(path, trimmed);
    // A returned path equal to the old one counts as no rename.
    return renamed && *renamed != path;
}

} // namespace sorvel::proto
