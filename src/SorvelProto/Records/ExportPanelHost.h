#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QUrl>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

namespace sorvel::proto {

// Answers the exports' panel questions (ExportPanels) with the window's file and folder dialogs:
// it asks through its signals and waits for answer(). The newest host serves while it lives; when
// it goes, what it still waits for counts as cancelled. Main thread only.
class ExportPanelHost : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ExportPanelHost(QObject* parent = nullptr);
    ~ExportPanelHost() override;

    // The chosen file or folder of a request; an empty URL cancels it.
    Q_INVOKABLE void answer(int request, const QUrl& chosen);

Q_SIGNALS:
    // A save dialog proposing the file (in the documents folder, under the proposed name).
    void saveRequested(int request, const QUrl& proposed);
    // A folder dialog whose title is the message.
    void folderRequested(int request, const QString& message);

private:
    struct Pending;
    QCoro::Task<std::optional<QString>> ask(bool folder, const QString& text);
    static QCoro::Task<std::optional<QString>> wait(std::shared_ptr<Pending> pending);

    int m_next = 0;
    std::map<int, std::shared_ptr<Pending>> m_pending;
};

} // namespace sorvel::proto
