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
    // A panel that chooses one folder, with the button "Выгрузить" and the message; the chosen
    // folder, or nothing when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString message)> chooseFolder;

    static ExportPanels& shared();
};

} // namespace sorvel::proto
