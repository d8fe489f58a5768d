/*
 * Saves pasted text as a note in the vault's documents folder and then opens that note. savePasted
 * builds the title and body, creates the file and hands its path to show, which calls the
 * replaceable function kept by shower; the default one opens the notes and calls select. When
 * creation fails, the user gets a notice and nothing is opened.
 */
#include "Processing/DocumentNotes.h"

#include "Journal/Trace.h"
#include "Notes/NotesState.h"
#include "Processing/ProcessingHooks.h"
#include "Services/ShellHooks.h"
#include "Services/TransientNotice.h"
#include "SorvelStorage/SorvelError.h"
#include "SorvelVault/VaultFileService.h"
#include "SorvelVault/VaultLocationStore.h"

#include <QDir>
#include <QFileInfo>

namespace sorvel::proto::DocumentNotes {

QString folder() {
    return QDir(vault::VaultLocationStore::live().rootURL()).filePath(QStringLiteral("Документы"));
}

QString title(const QString& pasted) {
    // The cut comes before the split, so the title has at most 60 characters: "Plan\nStep one"
    // gives "Plan", and a first line of 90 characters gives its first 60. Blank text takes the
    // fixed title.
    const QString head = pasted.trimmed().left(60);
    const QStringList pieces = head.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return pieces.isEmpty() ? QStringLiteral("Вставленный текст") : pieces.first();
}

QString contents(const QString& text, const std::optional<QString>& source) {
    if (!source) return text + QLatin1Char('\n');
    const QFileInfo info(*source);
    return QStringLiteral("Источник: ") + info.fileName() + QStringLiteral(" (") + info.absoluteFilePath() +
           QStringLiteral(")\n\n") + text + QLatin1Char('\n');
}

void savePasted(const QString& text) {
    const QString body = text.trimmed();
    QString file;
    try {
        // Only SorvelError is handled here; other exceptions pass to the caller.
        file = vault::VaultFileService().createNote(folder(), title(text), contents(body, std::nullopt));
    } catch (const SorvelError& error) {
        TransientNotice::show(QStringLiteral("Не удалось сохранить заметку: ") +
                              (error.userText().isEmpty() ? error.traceText() : error.userText()));
        callHook(ShellHooks::shared().tapSound, QStringLiteral("tap_click"));
        return;
    }
    Trace::write(Trace::Kind::action, QStringLiteral("вставленный текст: заметка в «Документы»"));
    callHook(ShellHooks::shared().tapSound, QStringLiteral("timeline_day_open"));
    show(file);
}

std::function<void(const QString& file)>& shower() {
    // The static is returned by reference, so an assignment replaces it for later calls. An
    // emptied function makes show do nothing.
    static std::function<void(const QString&)> shows = [](const QString& file) {
        callHook(ProcessingHooks::shared().openNotes);
        select(file, NotesState::shared());
    };
    return shows;
}

void show(const QString& file) {
    if (const auto& shows = shower()) shows(file);
}

void select(const QString& file, NotesState& notes) {
    const QFileInfo info(file);
    // canonicalFilePath resolves symbolic links but is empty for a file that does not exist; the
    // cleaned absolute path stands in then.
    const QString resolved = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                                : info.canonicalFilePath();
    notes.load();
    notes.expand(QFileInfo(resolved).absolutePath());
    notes.open(resolved);
}

} // namespace sorvel::proto::DocumentNotes
