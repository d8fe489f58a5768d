#include "AppDriver.h"

#include "EventLoop.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QSize>
#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string_view>

namespace sorvel::test {
namespace {

// A window slowed by a profiler in it (a bench's heaptrack) is given longer.
std::chrono::milliseconds patient(std::chrono::milliseconds usual) {
    static const int seconds = qEnvironmentVariableIntValue("SORVEL_TEST_DRIVER_PATIENCE_S");
    return std::max(usual, std::chrono::milliseconds(std::chrono::seconds(seconds)));
}

} // namespace

QProcessEnvironment drivenEnvironment(const QString& display, const QString& socket) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display);
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.insert(QStringLiteral("SORVEL_TEST_DRIVER"), socket);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));
    return environment;
}

AppDriver::AppDriver(const QString& socketPath, std::chrono::milliseconds timeout) {
    timeout = patient(timeout);
    const bool connected = waitUntil(
        [&] {
            if (m_socket.state() == QLocalSocket::ConnectedState) return true;
            m_socket.abort();
            m_socket.connectToServer(socketPath);
            return m_socket.waitForConnected(200);
        },
        timeout);
    if (!connected)
        throw std::runtime_error("the application's driver did not listen at " + socketPath.toStdString());
}

QJsonObject AppDriver::request(const QJsonObject& command) {
    m_socket.write(QJsonDocument(command).toJson(QJsonDocument::Compact) + '\n');
    m_socket.flush();
    if (!waitUntil([&] { return m_socket.canReadLine() || m_socket.state() != QLocalSocket::ConnectedState; },
                   patient(std::chrono::seconds(30))) ||
        !m_socket.canReadLine())
        throw std::runtime_error("the application's driver gave no answer");
    const QJsonObject answer = QJsonDocument::fromJson(m_socket.readLine()).object();
    if (!answer.value(QStringLiteral("ok")).toBool())
        throw std::runtime_error("driver: " + answer.value(QStringLiteral("error")).toString().toStdString());
    // The pointer came down after the driver's ceiling on what it waited for: the test goes on,
    // and a failure later has this to explain it.
    if (const QString why = answer.value(QStringLiteral("unsettled")).toString(); !why.isEmpty())
        std::fprintf(stderr, "app driver: %s %s without waiting longer: %s\n",
                     qPrintable(command.value(QStringLiteral("command")).toString()),
                     qPrintable(command.value(QStringLiteral("objectName")).toString(
                         command.value(QStringLiteral("text")).toString())),
                     qPrintable(why));
    return answer;
}

QJsonObject AppDriver::find(const QString& objectName) {
    return request(
        {{QStringLiteral("command"), QStringLiteral("find")}, {QStringLiteral("objectName"), objectName}});
}

int AppDriver::count(const QString& objectName) {
    return request({{QStringLiteral("command"), QStringLiteral("count")}, {QStringLiteral("objectName"), objectName}})
        .value(QStringLiteral("value"))
        .toInt();
}

bool AppDriver::sliding() {
    try {
        return request({{QStringLiteral("command"), QStringLiteral("sliding")}}).value(QStringLiteral("value")).toBool();
    } catch (const std::runtime_error& error) {
        // An earlier build's driver, measured beside this one, cannot say: its pages are taken as
        // arrived, as its own benchmarks took them.
        if (std::string_view(error.what()).find("unknown command") != std::string_view::npos) return false;
        throw;
    }
}

bool AppDriver::isShown(const QString& objectName) {
    const QJsonObject found = find(objectName);
    return found.value(QStringLiteral("found")).toBool() && found.value(QStringLiteral("visible")).toBool();
}

void AppDriver::click(const QString& objectName) {
    request(
        {{QStringLiteral("command"), QStringLiteral("click")}, {QStringLiteral("objectName"), objectName}});
}

void AppDriver::clickButton(const QString& text) {
    request({{QStringLiteral("command"), QStringLiteral("clickButton")}, {QStringLiteral("text"), text}});
}

void AppDriver::hover(const QString& objectName) {
    request(
        {{QStringLiteral("command"), QStringLiteral("hover")}, {QStringLiteral("objectName"), objectName}});
}

void AppDriver::hoverAt(QPoint point, const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("hover")},
                      {QStringLiteral("x"), point.x()},
                      {QStringLiteral("y"), point.y()}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    request(asked);
}

void AppDriver::leave(const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("leave")}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    request(asked);
}

void AppDriver::type(const QString& text, const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("type")}, {QStringLiteral("text"), text}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    request(asked);
}

void AppDriver::key(const QString& combination, const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("key")}, {QStringLiteral("key"), combination}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    request(asked);
}

QJsonValue AppDriver::property(const QString& objectName, const QString& name) {
    return request({{QStringLiteral("command"), QStringLiteral("property")},
                    {QStringLiteral("objectName"), objectName},
                    {QStringLiteral("name"), name}})
        .value(QStringLiteral("value"));
}

QJsonObject AppDriver::fileDialog() {
    return request({{QStringLiteral("command"), QStringLiteral("fileDialog")}});
}

void AppDriver::chooseInFileDialog(const QString& path) {
    request({{QStringLiteral("command"), QStringLiteral("fileDialog")}, {QStringLiteral("choose"), path}});
}

QString AppDriver::clipboard() {
    return request({{QStringLiteral("command"), QStringLiteral("clipboard")}}).value(QStringLiteral("value")).toString();
}

void AppDriver::setClipboard(const QString& text) {
    request({{QStringLiteral("command"), QStringLiteral("setClipboard")}, {QStringLiteral("text"), text}});
}

QJsonArray AppDriver::windows() {
    return request({{QStringLiteral("command"), QStringLiteral("windows")}}).value(QStringLiteral("value")).toArray();
}

void AppDriver::set(const QString& objectName, const QString& name, const QJsonValue& value) {
    request({{QStringLiteral("command"), QStringLiteral("set")},
             {QStringLiteral("objectName"), objectName},
             {QStringLiteral("name"), name},
             {QStringLiteral("value"), value}});
}

QJsonValue AppDriver::invoke(const QString& objectName, const QString& method, const QJsonArray& args) {
    return request({{QStringLiteral("command"), QStringLiteral("invoke")},
                    {QStringLiteral("objectName"), objectName},
                    {QStringLiteral("method"), method},
                    {QStringLiteral("args"), args}})
        .value(QStringLiteral("value"));
}

void AppDriver::holdDrawing(std::chrono::milliseconds hold, const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("holdDrawing")}, {QStringLiteral("ms"), int(hold.count())}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    request(asked);
}

void AppDriver::quit() {
    request({{QStringLiteral("command"), QStringLiteral("quit")}});
}

void AppDriver::closeWindow() {
    request({{QStringLiteral("command"), QStringLiteral("close")}});
}

bool AppDriver::passLaunch(std::chrono::milliseconds timeout) {
    // The launch splash takes every click while it plays.
    return waitForProperty(QStringLiteral("LaunchIntro"), QStringLiteral("isRunning"), false, timeout);
}

void AppDriver::continueWithoutPermissions() {
    if (!property(QStringLiteral("StartupPermissions"), QStringLiteral("isPresented")).toBool()) return;
    // The continue button waits for the requests under way, as it does for a user.
    waitForProperty(QStringLiteral("StartupPermissions"), QStringLiteral("isRequesting"), false,
                    std::chrono::seconds(10));
    invoke(QStringLiteral("StartupPermissions"), QStringLiteral("dismiss"));
}

bool AppDriver::signIn(const QString& email, const QString& password, std::chrono::milliseconds timeout) {
    if (!passLaunch(timeout)) return false;
    // Asked of the state, not of the screen: the consent screen may still be fading in (after the
    // lock opens, say) when the journal is not yet agreed to.
    if (!property(QStringLiteral("ConsentState"), QStringLiteral("given")).toBool()) {
        if (!waitUntil([&] { return isShown(QStringLiteral("agreement")); }, timeout)) return false;
        click(QStringLiteral("agreement"));
        click(QStringLiteral("start"));
        if (!waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true, timeout))
            return false;
    }
    continueWithoutPermissions();
    // The stored session is checked first; signing in waits for its answer.
    if (!waitUntil(
            [&] { return property(QStringLiteral("AuthState"), QStringLiteral("phaseText")) != "checking"; },
            timeout))
        return false;
    set(QStringLiteral("AuthState"), QStringLiteral("email"), email);
    set(QStringLiteral("AuthState"), QStringLiteral("password"), password);
    invoke(QStringLiteral("AuthState"), QStringLiteral("signIn"), {true, true});
    return waitUntil(
        [&] {
            const QJsonValue phase = property(QStringLiteral("AuthState"), QStringLiteral("phaseText"));
            return phase == "working" || phase == "empty";
        },
        timeout);
}

bool AppDriver::registerThroughForm(const QString& email, const QString& password,
                                    std::chrono::milliseconds timeout) {
    click(QStringLiteral("signIn.email"));
    type(email);
    click(QStringLiteral("signIn.password"));
    type(password);
    click(QStringLiteral("signIn.agreed"));
    click(QStringLiteral("signIn.signUp"));
    click(QStringLiteral("signIn.submit"));
    return waitUntil([&] { return isShown(QStringLiteral("signIn.code")); }, timeout);
}

bool AppDriver::signUpWithThePrintedCode(const QString& email, const QString& password,
                                         const std::function<QString()>& said) {
    // A fresh profile: the launch splash plays over the consent first.
    if (!passLaunch()) return false;
    click(QStringLiteral("agreement"));
    click(QStringLiteral("start"));
    if (!waitForProperty(QStringLiteral("ConsentState"), QStringLiteral("given"), true)) return false;
    continueWithoutPermissions();
    if (!waitUntil([&] { return isShown(QStringLiteral("signIn.email")); }, std::chrono::seconds(10))) return false;
    if (!registerThroughForm(email, password)) return false;
    const QRegularExpression letter(
        QStringLiteral("mail to %1: .* code (\\d{6})").arg(QRegularExpression::escape(email)));
    QString code;
    if (!waitUntil(
            [&] {
                code = letter.match(said()).captured(1);
                return !code.isEmpty();
            },
            std::chrono::seconds(10)))
        return false;
    click(QStringLiteral("signIn.code"));
    // The sixth digit sends the code by itself.
    type(code);
    if (!waitForProperty(QStringLiteral("AuthState"), QStringLiteral("phaseText"), "working")) return false;
    return waitUntil([&] { return isShown(QStringLiteral("protoRoot")); }, std::chrono::seconds(10));
}

QSize AppDriver::grab(const QString& path, const QString& window) {
    QJsonObject asked{{QStringLiteral("command"), QStringLiteral("grab")}, {QStringLiteral("path"), path}};
    if (!window.isEmpty()) asked.insert(QStringLiteral("window"), window);
    const QJsonObject answer = request(asked);
    return {answer.value(QStringLiteral("width")).toInt(), answer.value(QStringLiteral("height")).toInt()};
}

QSize AppDriver::grabScreen(const QString& path) {
    const QJsonObject answer = request(
        {{QStringLiteral("command"), QStringLiteral("grab")}, {QStringLiteral("path"), path}, {QStringLiteral("screen"), true}});
    return {answer.value(QStringLiteral("width")).toInt(), answer.value(QStringLiteral("height")).toInt()};
}

bool AppDriver::waitForProperty(const QString& objectName, const QString& name, const QJsonValue& value,
                                std::chrono::milliseconds timeout) {
    return waitUntil([&] { return property(objectName, name) == value; }, timeout);
}

} // namespace sorvel::test
