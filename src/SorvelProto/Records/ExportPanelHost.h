#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWindow>
#include <QtQml/qqmlregistration.h>
#include <map>
#include <memory>
#include <optional>

namespace sorvel::proto {

// Answers the exports' panel questions (ExportPanels): with the desktop portal's file chooser
// when the desktop offers one, else with the window's file and folder dialogs, asked through its
// signals and waited for in answer(). The newest host serves while it lives; when it goes, what it
// still waits for counts as cancelled. Main thread only.
class ExportPanelHost : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window the dialogs open over.
    Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)

public:
    explicit ExportPanelHost(QObject* parent = nullptr);
    ~ExportPanelHost() override;

    [[nodiscard]] QWindow* window() const { return m_window; }
    void setWindow(QWindow* window);
    // The bus whose portal is asked first; the session bus unless a test gives its own.
    void setBus(QDBusConnection bus) { m_bus = std::move(bus); }

    // The chosen file or folder of a request; an empty URL cancels it.
    Q_INVOKABLE void answer(int request, const QUrl& chosen);
    // The save dialog's choice, read with the folder the dialog was in.
    Q_INVOKABLE void answerSave(int request, const QUrl& chosen, const QUrl& folder);
    // Qt 6.4's own save dialog shows only the last part of a typed path once it took the name,
    // and Return in its name field does nothing: its name field (found in the window) is given
    // the text back as typed, and Return asks for the dialog to be accepted; its rows' sizes and
    // dates read as the open panel's. Called when the dialog has opened.
    Q_INVOKABLE void keepTypedName();
    // Qt 6.4's own folder dialog marks the first subfolder of every folder it enters as the
    // choice, so accepting it at once gives that subfolder: the mark is cleared and the folder it
    // shows becomes the choice (which also lets an empty folder be chosen). A row the user picks
    // then is the choice; its rows' dates read as the open panel's. Called when the dialog has
    // opened and whenever it enters a folder.
    Q_INVOKABLE void showFolderItself(QObject* dialog);

    // Where the dialogs open: the desktop's documents folder when it is there, else the home folder.
    [[nodiscard]] static QString startFolder();
    // The save dialog's filters for a proposed file name: its own format first, then every file.
    [[nodiscard]] static QStringList nameFilters(const QString& proposedName);
    // The path a save dialog's choice names. Qt 6.4's own dialog gives a typed name as a URL
    // without a scheme: its folder, "/" and the name field's text as typed, which may itself be a
    // path (absolute, from the home folder "~/", or under the folder).
    [[nodiscard]] static QString chosenPath(const QUrl& chosen, const QUrl& folder);

Q_SIGNALS:
    void windowChanged();
    // A save dialog proposing the file in the folder, with its filters and title (empty: the
    // dialog's own).
    void saveRequested(int request, const QUrl& proposed, const QUrl& folder, const QStringList& filters,
                       const QString& title);
    // A folder dialog whose title is the message, with the accept label.
    void folderRequested(int request, const QString& message, const QString& acceptLabel, const QUrl& folder);
    // Return in the save dialog's name field, once the dialog took the name.
    void nameReturned();

private Q_SLOTS:
    void nameTyped();
    void nameTaken();
    void nameAccepted();

private:
    struct Pending;
    static QCoro::Task<std::optional<QString>> ask(QPointer<ExportPanelHost> self, bool folder, QString text,
                                                   QString acceptLabel, QString title = {});
    QCoro::Task<std::optional<QString>> askWindow(bool folder, const QString& text, const QString& acceptLabel,
                                                  const QString& title);
    static QCoro::Task<std::optional<QString>> wait(std::shared_ptr<Pending> pending);
    void settle(int request, std::optional<QString> chosen);

    QPointer<QWindow> m_window;
    QPointer<QObject> m_nameField;
    QString m_typedName;
    QDBusConnection m_bus;
    int m_next = 0;
    std::map<int, std::shared_ptr<Pending>> m_pending;
};

} // namespace sorvel::proto
