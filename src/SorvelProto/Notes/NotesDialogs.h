#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The questions the notes ask through the window's dialogs, each answered as a task so that tests
// can answer them too. An unfilled question counts as cancelled. Main thread.
struct NotesDialogs {
    // "Перенести заметку" for the named note: the choices ("Без папки", then the folders) with one
    // selected; the chosen index, or nothing for "Отмена".
    std::function<QCoro::Task<std::optional<int>>(QString note, QStringList choices, int selected)> movePrompt;
    // A folder, asked with "Где держать заметки SORVEL" and the button "Выбрать".
    std::function<QCoro::Task<std::optional<QString>>()> chooseRoot;
    // Where a copy goes, proposing the file name; the button reads "Сохранить".
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> saveCopy;

    static NotesDialogs& shared();
};

} // namespace sorvel::proto
