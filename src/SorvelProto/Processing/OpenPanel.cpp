#include "Processing/OpenPanel.h"

#include "SorvelStorage/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QSet>
#include <QTreeView>

namespace sorvel::proto::OpenPanel {

namespace {

// QFileSystemModel's columns.
enum Column { name = 0, size = 1, type = 2, modified = 3 };

void remember(const QString& chosen) {
    if (chosen.isEmpty()) return;
    const QFileInfo info(chosen);
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    UserDefaults::standard()->setValue(QLatin1String(lastFolderKey), folder);
}

} // namespace

QString sizeText(qint64 bytes) {
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" Б");
    if (bytes < 1024 * 1024) return QString::number(qRound64(double(bytes) / 1024)) + QStringLiteral(" КБ");
    const double megabytes = double(bytes) / (1024.0 * 1024.0);
    if (megabytes < 1024) return russian.toString(megabytes, 'f', 1) + QStringLiteral(" МБ");
    return russian.toString(megabytes / 1024.0, 'f', 1) + QStringLiteral(" ГБ");
}

QString dateText(const QDateTime& changed) {
    static const QLocale russian(QLocale::Russian, QLocale::Russia);
    return russian.toString(changed, QLocale::ShortFormat);
}

QString startFolder() {
    const QString last = UserDefaults::standard()->value(QLatin1String(lastFolderKey)).toString();
    if (!last.isEmpty() && QFileInfo(last).isDir()) return last;
    return QDir::homePath();
}

QVariant RussianColumns::data(const QModelIndex& index, int role) const {
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || !index.isValid()) return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
    case size:
        return info.isDir() ? QString() : sizeText(info.size());
    case type:
        if (info.isDir()) return QStringLiteral("Папка");
        return info.suffix().isEmpty() ? QStringLiteral("Файл") : QStringLiteral("Файл ") + info.suffix().toUpper();
    case modified:
        return dateText(info.lastModified());
    default:
        return QIdentityProxyModel::data(index, role);
    }
}

QFileDialog* make(const QString& title) {
    auto* dialog = new QFileDialog(nullptr, title, startFolder());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setProxyModel(new RussianColumns(dialog));
    // The detail list shows the columns whole.
    dialog->setViewMode(QFileDialog::Detail);
    if (auto* list = dialog->findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = list->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(name, QHeaderView::Stretch);
        for (const int column : {size, type, modified}) header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
    dialog->resize(std::max(dialog->width(), 760), std::max(dialog->height(), 460));
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [](const QStringList& files) {
        if (!files.isEmpty()) remember(files.constFirst());
    });
    return dialog;
}

QStringList typedNames(const QString& text) {
    if (!text.contains(QLatin1Char('"'))) return text.trimmed().isEmpty() ? QStringList() : QStringList{text.trimmed()};
    // "a" "b" "c": every other piece between the quotation marks is a name.
    QStringList names;
    const QStringList pieces = text.split(QLatin1Char('"'));
    for (qsizetype at = 1; at < pieces.size(); at += 2)
        if (!pieces[at].isEmpty()) names.append(pieces[at]);
    return names;
}

QStringList chosenFiles(const QStringList& given, const QString& typed, const QString& folder) {
    QStringList chosen;
    QSet<QString> seen;
    const auto take = [&](const QString& path) {
        const QString clean = QDir::cleanPath(QDir(folder).absoluteFilePath(path));
        if (seen.contains(clean)) return;
        seen.insert(clean);
        chosen.append(clean);
    };
    for (const QString& file : given) take(file);
    // The dialog gives the rows selected in its list, and a row the list lost meanwhile (the first,
    // after a folder typed into the name field) is still a name there: every name is chosen.
    for (const QString& name : typedNames(typed))
        if (const QString path = QDir(folder).absoluteFilePath(name); QFileInfo(path).isFile()) take(path);
    return chosen;
}

void openFiles(const QString& title, const QString& button, const QString& filter,
               std::function<void(const QStringList&)> take, bool several) {
    QFileDialog* dialog = make(title);
    dialog->setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setLabelText(QFileDialog::Accept, button);
    dialog->setNameFilter(filter);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [dialog, several, take = std::move(take)](const QStringList& files) {
                         const auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                         QStringList chosen = several && name ? chosenFiles(files, name->text(),
                                                                            dialog->directory().absolutePath())
                                                              : files;
                         if (!chosen.isEmpty()) take(chosen);
                     });
    dialog->open();
}

} // namespace sorvel::proto::OpenPanel
