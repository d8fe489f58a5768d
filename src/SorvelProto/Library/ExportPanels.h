#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

namespace sorvel::proto {

// The save and folder panels the exports ask through. The window's panel host fills both while it
// lives; unfilled, every question is answered as cancelled. Main thread only.
struct ExportPanels {
    // A save panel proposing the file name, with the button "Сохранить"; the chosen path, or
    // nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName)> saveFile;
    // The same panel under a title of its own ("Куда сохранить память").
    std::function<QCoro::Task<std::optional<QString>>(QString proposedName, QString title)> saveFileTitled;
    // A panel that chooses one folder, with the message and the button's label ("Выгрузить" for
    // the exports); the chosen folder, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString message, QString acceptLabel)> chooseFolder;

    static ExportPanels& shared();
    // The answer of a question nobody can ask: cancelled.
    static QCoro::Task<std::optional<QString>> cancelled();
};

} // namespace sorvel::proto
