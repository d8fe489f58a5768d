#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QLocalSocket>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>
#include <functional>

namespace sorvel::test {

// The environment of an application a test drives: on that X display, its driver listening at the
// socket, no session bus.
QProcessEnvironment drivenEnvironment(const QString& display, const QString& socket);

// The test side of the application's driver (SORVEL_TEST_DRIVER, test builds only): one JSON
// request per line over the local socket, one answer each. Every call waits for its answer while
// the caller's event loop runs, and throws std::runtime_error when the driver says no.
class AppDriver {
public:
    // Connects once the application listens at the path, or throws when it does not in time.
    explicit AppDriver(const QString& socketPath,
                       std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // The whole answer; "ok" false throws.
    QJsonObject request(const QJsonObject& command);

    // Whether an item of that object name exists now, and where it is ("visible", "x", "y",
    // "width", "height" in the window's coordinates).
    QJsonObject find(const QString& objectName);
    bool isShown(const QString& objectName);
    // How many items of that name every window holds, shown or not.
    int count(const QString& objectName);
    // Whether a page of any window is still sliding in or out.
    bool sliding();
    void click(const QString& objectName);
    // The first shown button reading the text, in any window (a dialog of Qt's own names none).
    void clickButton(const QString& text);
    // The pointer comes to rest over the item's centre, or over a point of the window (or of
    // another window by its object name).
    void hover(const QString& objectName);
    void hoverAt(QPoint point, const QString& window = {});
    // The pointer leaves the window (or another of ours by its name), as onto another program.
    void leave(const QString& window = {});
    // Text typed into whatever holds the keyboard focus.
    void type(const QString& text, const QString& window = {});
    // A key combination in QKeySequence's form: "Escape", "Space", "Ctrl+Z"; into the main window
    // or another by its object name.
    void key(const QString& combination, const QString& window = {});
    // A property of an item, of the window ("mainWindow") or of a shared state object by its QML
    // name ("AppState", "AuthState", "NoticeCenter", …).
    QJsonValue property(const QString& objectName, const QString& name);
    // Writes a property, the value converted to the property's type.
    void set(const QString& objectName, const QString& name, const QJsonValue& value);
    // Calls an invokable method (a slot or Q_INVOKABLE) with the arguments converted to its
    // parameter types; gives what it returns (null for none).
    QJsonValue invoke(const QString& objectName, const QString& method, const QJsonArray& args = {});
    // The main window (or another by its object name, such as "widget.floatingPanel") as a PNG
    // file; gives its pixel size.
    QSize grab(const QString& path, const QString& window = {});
    // The whole screen as the X server shows it, dialogs and every other window included.
    QSize grabScreen(const QString& path);
    // The open file dialog ({"found", "title", "directory", "rows": [[column texts]], "cut": a
    // column too narrow for its texts}), and choosing a path in it as its accept button does.
    QJsonObject fileDialog();
    void chooseInFileDialog(const QString& path);
    // The text on the application's clipboard.
    QString clipboard();
    void setClipboard(const QString& text);
    // The process's shown windows, Qt's own dialogs included: [{"title", "objectName", "modal"}].
    QJsonArray windows();
    // The window's next frame (the main window's, or another's by its object name) holds its render
    // thread that long, as a slow graphics driver's does, and the frame after it is asked for: the
    // main thread waits for the render thread meanwhile. It answers first.
    void holdDrawing(std::chrono::milliseconds hold, const QString& window = {});
    // Ends the application as closing its window does; it answers first.
    void quit();
    // Closes the window as its title bar's close button does; it answers first.
    void closeWindow();

    // The first start as a user goes through it: agrees to the journal on the consent screen
    // (when it shows), then signs in with the account's address and password, and waits for the
    // working (or empty) phase. False when the phase is not reached in time.
    bool signIn(const QString& email, const QString& password,
                std::chrono::milliseconds timeout = std::chrono::seconds(20));

    // Fills the sign-in screen's registration as a user does (address, password, consent, the
    // registration tab, the button) and waits for the code step. False when it does not show.
    bool registerThroughForm(const QString& email, const QString& password,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // A first start on a development server as a user goes through it: past the launch splash,
    // the consent and the permissions, then registers a new address through the form and types the
    // code of the letter the server printed (what said() gives: the server's output so far). False
    // when a step does not come in time.
    bool signUpWithThePrintedCode(const QString& email, const QString& password,
                                  const std::function<QString()>& said);

    // Waits for the launch splash to end; false when it does not in time.
    bool passLaunch(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    // Continues past the start-up permission screen when it shows: the test machine's desktop
    // may lack a sound server or keys for other windows.
    void continueWithoutPermissions();

    // Polls a property until it holds the value.
    bool waitForProperty(const QString& objectName, const QString& name, const QJsonValue& value,
                         std::chrono::milliseconds timeout = std::chrono::seconds(20));

private:
    QLocalSocket m_socket;
};

} // namespace sorvel::test
