// The settings' phone-link block under the offscreen platform, over a real link service on
// 127.0.0.1 whose publication the tests decide, and the phone double for deliveries.

#include "HeldPublisher.h"
#include "PhoneClient.h"
#include "SorvelDesignSystem/SorvelFontRegistry.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Link/Link.h"
#include "SorvelProto/Link/LinkJson.h"
#include "SorvelProto/Link/LinkProtocol.h"
#include "SorvelProto/Processing/ImportQueue.h"
#include "SorvelProto/Processing/KeepAwake.h"
#include "SorvelProto/Services/Preferences.h"
#include "support/EventLoop.h"
#include "support/QuickTestRun.h"

#include <QDBusConnection>
#include <QQmlContext>
#include <QQmlEngine>
#include <QTemporaryDir>
#include <QtQml/qqmlextensionplugin.h>
#include <atomic>
#include <thread>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

namespace sorvel::test {

namespace L = proto::SorvelLink;

class LinkProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(sorvel::proto::Link* link READ link CONSTANT)

public:
    explicit LinkProbe(const QString& home) {
        proto::ImportQueue::Dependencies parts;
        parts.file = home + QStringLiteral("/queue.json");
        parts.library = &m_library;
        parts.keepAwake = &m_keeper;
        parts.processJob = [](QUuid, std::stop_token) -> QCoro::Task<> { co_return; };
        m_queue = std::make_unique<proto::ImportQueue>(std::move(parts));
        proto::Link::Seams seams;
        seams.clock = Clock::monotonic();
        seams.publisher = [this] {
            auto publisher = std::make_unique<HeldPublisher>();
            m_publisher = publisher.get();
            return publisher;
        };
        seams.computerName = [] { return QStringLiteral("Рабочий"); };
        seams.importedFolder = [home] { return home + QStringLiteral("/Imported"); };
        seams.queue = [this]() -> proto::ImportQueue& { return *m_queue; };
        seams.library = [this]() -> proto::Library& { return m_library; };
        seams.note = [](int) { return std::optional<QString>(); };
        seams.addresses = [] { return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost)}; };
        m_link = std::make_unique<proto::Link>(std::move(seams));
    }

    [[nodiscard]] proto::Link* link() const { return m_link.get(); }

    Q_INVOKABLE void establish() {
        if (m_publisher) m_publisher->establish();
    }
    Q_INVOKABLE void fail(const QString& reason) {
        if (m_publisher) m_publisher->fail(reason);
    }
    // Switches the stored preference without the view, as a launch with the link on finds it.
    Q_INVOKABLE void store(bool on) {
        proto::Preferences::setFlag(QStringLiteral("sorvel.proto.link.on"), on);
    }

    // Uploads a few bytes with a code; whether the computer accepted them.
    Q_INVOKABLE bool upload(const QString& code, const QString& title) {
        bool accepted = false;
        std::atomic_bool done = false;
        const quint16 port = m_link->port();
        std::thread thread([&] {
            try {
                phone::PhoneConnection connection(QStringLiteral("127.0.0.1"), port, {code, {}, {}});
                L::Envelope request{L::version,
                                    QStringLiteral("call.m4a"),
                                    4,
                                    QDateTime::currentDateTimeUtc(),
                                    title,
                                    QStringLiteral("Пиксель"),
                                    L::Kind::audio,
                                    {},
                                    QStringLiteral("P-") + title};
                connection.sendFrame(L::write(request));
                connection.send("abcd");
                accepted = L::readReceipt(connection.receiveFrame()).accepted;
            } catch (const std::exception&) {
            }
            done = true;
        });
        waitUntil([&] { return done.load(); }, std::chrono::seconds(20));
        thread.join();
        waitUntil([&] { return m_link->receiving() == 0; });
        return accepted;
    }

private:
    proto::KeepAwake m_keeper{QDBusConnection(QStringLiteral("no bus"))};
    proto::Library m_library;
    std::unique_ptr<proto::ImportQueue> m_queue;
    std::unique_ptr<proto::Link> m_link;
    QPointer<HeldPublisher> m_publisher;
};

} // namespace sorvel::test

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable() {
        sorvel::test::useQuickTestHome(m_home.path());
        sorvel::design::SorvelFontRegistry::registerBundledFonts();
        m_probe = std::make_unique<sorvel::test::LinkProbe>(m_home.path());
    }
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->rootContext()->setContextProperty("LinkProbe", m_probe.get());
    }

private:
    QTemporaryDir m_home;
    std::unique_ptr<sorvel::test::LinkProbe> m_probe;
};

int main(int argc, char** argv) {
    Setup setup;
    return sorvel::test::runQuickTests(argc, argv, QUICK_TEST_NAME, &setup);
}

#include "LinkQuickTestMain.moc"
