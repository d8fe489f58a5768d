#pragma once

#include <QDateTime>
#include <QIdentityProxyModel>
#include <QString>
#include <QStringList>
#include <functional>

class QFileDialog;

namespace sorvel::proto {

// The application's own open panels (the widgets' file dialog): they start in the folder last
// chosen from one of them, else at home, never in the folder the program was started from; the
// list's sizes, types and dates are written the Russian way and its columns are wide enough to
// show them whole.
namespace OpenPanel {

// Where the folder last chosen is kept.
inline constexpr const char* lastFolderKey = "sorvel.proto.openPanel.folder";

// A dialog to open, deleted when it closes, starting in the last folder; what it is given back
// (the folder, or the folder of the chosen files) becomes the last folder.
QFileDialog* make(const QString& title);
// Opens a panel for existing files under the filter, with the accept button named; take gets
// the chosen files, never an empty list.
void openFiles(const QString& title, const QString& button, const QString& filter,
               std::function<void(const QStringList&)> take, bool several = true);
// The folder a panel starts in: the last one while it exists, else home.
QString startFolder();
// The names typed into a panel's name field: "a" "b" "c" as three, a name without quotation
// marks as one.
QStringList typedNames(const QString& text);
// What a panel of several files was given: the files the dialog says are chosen and every file
// its name field names in the folder shown, each once, in that order. Qt's dialog gives the rows
// selected in its list, which can lose one the name field still names (the first of 153, after a
// folder typed there).
QStringList chosenFiles(const QStringList& given, const QString& typed, const QString& folder);
// A file's size as the list shows it: "900 Б", "293 КБ", "1,5 МБ", "2,0 ГБ".
QString sizeText(qint64 bytes);
// A date of change as the list shows it: "28.12.2026 03:44".
QString dateText(const QDateTime& changed);

// The list's columns as the panel shows them: size, type and date of change in Russian.
class RussianColumns : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
};

} // namespace OpenPanel
} // namespace sorvel::proto
