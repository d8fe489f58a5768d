// The screenshot of the whole screen: the X11 grab in a probe on a private X server, and the
// Wayland path's portal request against a fake org.freedesktop.portal.Screenshot on a private
// session bus (its request path, its Response signal, its file in the user's pictures).

#include "Platform/Screen/ScreenGrab.h"
#include "support/BuildTree.h"
#include "support/ChildProcess.h"
#include "support/DBusBusFixture.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"
#include "support/XvfbDisplay.h"

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTimer>
#include <QUrl>
#include <gtest/gtest.h>

using namespace sorvel;

// The desktop portal's screenshot interface as a portal back-end answers it: the request object
// named from the caller's bus name and token, and its Response once the picture is saved.
class FakeScreenshotPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Screenshot")
public:
    FakeScreenshotPortal(QDBusConnection bus, QString pictures)
        : m_bus(std::move(bus))
        , m_pictures(std::move(pictures)) {}

    // The code sent in the Response. With 0 a picture is saved and its address added; with other
    // values the results stay empty.
    uint answer = 0;
    QList<QVariantMap> asked;
    // Where the latest picture was saved, kept so that a test can look for it afterwards.
    QString saved;

public Q_SLOTS:
    // Returns the request's path at once and delivers the outcome later as a signal on that path.
    // A caller ":1.42" with the token "t" gets ".../request/1_42/t", which it can work out and
    // listen on before it calls.
    QDBusObjectPath Screenshot(const QString&, const QVariantMap& options) {
        asked.append(options);
        // The leading colon of the unique bus name is cut off and its dots become underscores,
        // since neither character may appear in an object path.
        QString sender = message().service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString request = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                                options.value(QStringLiteral("handle_token")).toString();
        QVariantMap results;
        if (answer == 0) {
            saved = m_pictures + QStringLiteral("/Screenshot.png");
            QImage image(640, 400, QImage::Format_RGB32);
            image.fill(Qt::darkGreen);
            image.save(saved);
            results.insert(QStringLiteral("uri"), QUrl::fromLocalFile(saved).toString());
        }
        // The zero timer fires only after this slot has returned, so the reply with the path goes
        // out before the Response. The path and results are captured by value because both are
        // locals.
        QTimer::singleShot(0, this, [this, request, results] {
            QDBusMessage signal = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                             QStringLiteral("Response"));
            signal << answer << results;
            m_bus.send(signal);
        });
        return QDBusObjectPath(request);
    }

private:
    QDBusConnection m_bus;
    QString m_pictures;
};

namespace {

class PortalShotTest : public test::HomeTest {
protected:
    PortalShotTest() {
        // QImage::save does not create folders, so the pictures folder has to exist before the
        // first request.
        QDir().mkpath(pictures);
        server.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        server.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                              QDBusConnection::ExportAllSlots);
    }

    bool shoot(const QString& path) {
        // The fake portal lives in the test's own thread, so the event loop has to turn during the
        // wait or it could never answer.
        return test::runTask(platform::ScreenGrab::portalShot(buses.session(), path, std::chrono::seconds(5)));
    }

    QString pictures = home.path() + QStringLiteral("/Pictures");
    test::DBusBusFixture buses;
    // Members are built in the order of declaration: the server connection needs the buses above
    // it, and the portal below needs both the connection and the pictures path.
    QDBusConnection server = buses.connect(buses.sessionAddress(), QStringLiteral("portal"));
    FakeScreenshotPortal portal{server, pictures};
};

TEST_F(PortalShotTest, ThePortalsPictureIsCopiedIntoTheShotsFolderAndItsCopyRemoved) {
    // The test creates none of these folders, so the shot has to make them itself.
    const QString target = home.path() + QStringLiteral("/Recordings/S1/shots/shot-17.png");
    ASSERT_TRUE(shoot(target));
    ASSERT_EQ(portal.asked.size(), 1);
    EXPECT_EQ(portal.asked[0].value(QStringLiteral("interactive")), QVariant(false));
    // 640 by 400 is the size the fake paints, so the target is readable and holds the portal's
    // picture.
    EXPECT_EQ(QImage(target).size(), QSize(640, 400));
    EXPECT_FALSE(QFileInfo::exists(portal.saved)) << "the portal's copy among the pictures is gone";
}

TEST_F(PortalShotTest, ARefusalOrNoPortalGivesNone) {
    const QString target = home.path() + QStringLiteral("/shots/shot-3.png");
    portal.answer = 1;
    EXPECT_FALSE(shoot(target));
    EXPECT_FALSE(QFileInfo::exists(target));
    server.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
    // Back to the answer that would succeed, so the missing service name is the only cause left
    // for the second failure.
    portal.answer = 0;
    EXPECT_FALSE(shoot(target));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(ScreenGrabTest, TheX11GrabWritesThePrimaryScreenAtItsSizeIntoTheSessionFolder) {
    test::TestHome home;
    test::XvfbDisplay display(1280, 720);
    const QString shots = home.path() + QStringLiteral("/Recordings/S2/shots");
    // A Qt application chooses its platform plugin and display once, at its start, so the grab
    // needs a process of its own.
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display.display());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    // Started from a Wayland desktop, the test would hand these two on, and the probe could take
    // its session for a Wayland one.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XDG_SESSION_TYPE"));
    probe.setProcessEnvironment(environment);
    probe.start(test::buildDirectory() + QStringLiteral("/tests/ScreenGrabProbe"), {shots, QStringLiteral("17")});
    ASSERT_TRUE(probe.waitForFinished(30000));
    // The probe exits with 0 only when it has a path to print; 1 means no shot and 2 missing
    // arguments.
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    const QString written = QString::fromLocal8Bit(probe.readAllStandardOutput()).trimmed();
    EXPECT_EQ(written, shots + QStringLiteral("/shot-17.png"));
    EXPECT_EQ(QImage(shots + QStringLiteral("/shot-17.png")).size(), QSize(1280, 720));
}

} // namespace

#include "ScreenGrabTests.moc"
