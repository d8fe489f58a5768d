#include "Notes/NoteSummary.h"

#include "Account/AuthState.h"
#include "Journal/Trace.h"
#include "Library/Graphemes.h"
#include "Library/Voice.h"
#include "Notes/NotesHooks.h"
#include "Notes/NotesState.h"
#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelStorage/Async/Detach.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultNode.h"
#include "Summary/SummaryEngine.h"
#include "Summary/SummaryService.h"

#include <QFileInfo>
#include <QPointer>
#include <cstdint>
#include <cstdlib>

namespace sorvel::proto::NoteSummary {
namespace {

constexpr int turnSeconds = 12;
// The longest speaker name a line may start with before its colon.
constexpr int speakerNameLimit = 23;
// The shortest note worth a summary, in characters after trimming, plus one.
constexpr int shortestNote = 201;

const QString tooLittle = QStringLiteral("В заметке слишком мало текста для саммари");

void noteNotice(const QString& text) {
    if (const auto& show = NotesHooks::shared().showNotice) show(text);
}

void noteSound(bool tap, const char* sound) {
    const auto& hook = tap ? NotesHooks::shared().tapSound : NotesHooks::shared().playSound;
    if (hook) hook(QString::fromLatin1(sound));
}

QString withoutSpacesAndTabs(const QString& text) {
    qsizetype from = 0;
    qsizetype to = text.size();
    const auto blank = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); };
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

void save(Context& context, const meetings::MeetingDetail& detail, const QString& title,
          const std::optional<QString>& near) {
    const QString folder = near ? QFileInfo(*near).path() : context.notes.rootURL();
    QString made;
    try {
        made = vault::VaultFileService().createNote(folder, title + QStringLiteral(" - саммари"), markdown(detail, title));
    } catch (const SorvelError&) {
        noteNotice(QStringLiteral("Саммари собрано, но записать заметку не вышло"));
        return;
    }
    context.notes.load();
    context.notes.open(vault::vaultNormalized(made));
    noteNotice(QStringLiteral("Саммари заметки готово"));
    noteSound(false, NotesHooks::readySound);
    Trace::write(Trace::Kind::action, QStringLiteral("саммари заметки собрано"));
}

// Looks once a second for this request's own outcome, which the engine hands out once.
QCoro::Task<> waitAndSave(Context context, quint64 build, QString title, std::optional<QString> near) {
    const QPointer<SummaryEngine> engine(&context.engine);
    const QPointer<NotesState> notes(&context.notes);
    for (int look = 0; look < looks; ++look) {
        auto sleeping = context.clock.sleep(std::chrono::seconds(1));
        co_await sleeping;
        if (!engine || !notes) co_return;
        const std::optional<SummaryEngine::NoteOutcome> outcome = engine->takeNoteOutcome(build);
        if (!outcome) continue;
        if (outcome->detail)
            save(context, *outcome->detail, title, near);
        else
            noteNotice(outcome->failure);
        co_return;
    }
    noteNotice(QStringLiteral("Сервер так и не прислал саммари заметки"));
}

} // namespace

Context Context::live() {
    return {SummaryEngine::shared(), NotesState::shared(), Clock::monotonic()};
}

void build(const QString& title, const QString& text, const std::optional<QString>& near) {
    build(Context::live(), title, text, near);
}

void build(Context context, const QString& title, const QString& text, const std::optional<QString>& near) {
    const QString trimmed = text.trimmed();
    const QList<Turn> lines = turns(trimmed);
    if (Graphemes::count(trimmed) < shortestNote || SummaryService::tooShort(SummaryEngine::plain(lines))) {
        noteNotice(tooLittle);
        noteSound(true, NotesHooks::pauseSound);
        return;
    }
    AuthState& auth = AuthState::shared();
    if (auth.phase().kind != AppPhase::Case::working || auth.localOnly()) {
        noteNotice(SummaryEngine::signInNeeded);
        auth.setLocalOnly(false);
        auth.setPhase(AppPhase::signedOut());
        return;
    }
    // A build of another summary under way would leave this request unheard.
    if (context.engine.building()) {
        noteNotice(QStringLiteral("Сейчас собирается другое саммари - попробуй чуть позже"));
        return;
    }
    const std::optional<quint64> started =
        context.engine.build(pseudoItem(near, title), title, lines, double(lines.size() * turnSeconds),
                             SummaryEngine::Mode::note);
    // Refused only for what was checked above, or for the engine's own too-short test, which says so.
    if (!started) return;
    noteNotice(QStringLiteral("Собираю саммари заметки"));
    async::detach(waitAndSave(context, *started, title, near), QStringLiteral("саммари заметки: ожидание"),
                  &context.engine);
}

QList<Turn> turns(const QString& text) {
    QList<Turn> made;
    for (const QString& piece : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString line = withoutSpacesAndTabs(piece);
        if (line.isEmpty()) continue;
        QString said = line;
        if (const qsizetype colon = line.indexOf(QLatin1Char(':')); colon >= 0) {
            const QString after = line.mid(colon + 1);
            if (Graphemes::count(line.left(colon)) <= speakerNameLimit && !after.isEmpty())
                said = withoutSpacesAndTabs(after);
        }
        const int seconds = int(made.size()) * turnSeconds;
        const QString time = QStringLiteral("%1:%2")
                                 .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                                 .arg(seconds % 60, 2, 10, QLatin1Char('0'));
        const Voice& voice = Voice::unknown();
        made.append({freshID(), voice, voice.name, std::nullopt, said, time});
    }
    return made;
}

QString markdown(const meetings::MeetingDetail& detail, const QString& title) {
    QStringList lines{QStringLiteral("# ") + title + QStringLiteral(" - саммари"), QString()};
    const QString summary = detail.summaryText.isEmpty() ? detail.summary : detail.summaryText;
    if (!summary.isEmpty()) lines << summary << QString();
    const auto section = [&](const QString& name, const QStringList& entries) {
        if (entries.isEmpty()) return;
        lines.append(QStringLiteral("## ") + name);
        for (const QString& entry : entries)
            lines.append(QStringLiteral("- ") + entry);
        lines.append(QString());
    };
    section(QStringLiteral("Главное"), detail.keyPoints);
    section(QStringLiteral("Решения"), detail.decisions);
    QStringList tasks;
    for (const meetings::MeetingTaskItem& task : detail.tasks) {
        QStringList parts{task.text};
        if (task.assignee) parts.append(QStringLiteral("- ") + *task.assignee);
        if (task.due) parts.append(QStringLiteral("к ") + *task.due);
        tasks.append(parts.join(QLatin1Char(' ')));
    }
    section(QStringLiteral("Задачи"), tasks);
    return lines.join(QLatin1Char('\n'));
}

int pseudoItem(const std::optional<QString>& near, const QString& title) {
    // Unsigned, so the wrap-around is defined; read back as the signed value it stands for.
    std::uint64_t hash = 5381;
    for (const char byte : (near ? *near : title).toUtf8())
        hash = hash * 33 + static_cast<unsigned char>(byte);
    const auto value = static_cast<std::int64_t>(hash);
    return int(-1000 - std::llabs(value % 1000000));
}

} // namespace sorvel::proto::NoteSummary
