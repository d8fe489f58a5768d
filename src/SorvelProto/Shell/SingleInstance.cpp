#include "SingleInstance.h"

#include "SorvelStorage/SorvelStorage.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace sorvel::proto {

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance& owner)
    : QObject(&owner) {
    connect(this, &SingleInstanceAdaptor::activated, &owner, &SingleInstance::activated);
}

void SingleInstanceAdaptor::Activate(const QVariantMap&) {
    Q_EMIT activated({});
}

void SingleInstanceAdaptor::Open(const QStringList& uris, const QVariantMap&) {
    QStringList files;
    for (const QString& uri : uris) {
        const QUrl url(uri);
        if (url.isLocalFile()) files.append(url.toLocalFile());
    }
    Q_EMIT activated(files);
}

void SingleInstanceAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {
    Q_EMIT activated({});
}

namespace {

constexpr const char* interfaceName = "org.freedesktop.Application";
constexpr int handOverTimeout = 10000;

} // namespace

SingleInstance::SingleInstance(QString applicationID, QString dataFolder, QDBusConnection bus, QObject* parent)
    : QObject(parent)
    , m_applicationID(std::move(applicationID))
    , m_dataFolder(std::move(dataFolder))
    , m_bus(std::move(bus)) {}

SingleInstance::~SingleInstance() {
    if (m_lock >= 0) ::close(m_lock);
}

SingleInstance& SingleInstance::shared() {
    static SingleInstance* instance = new SingleInstance(storage::SorvelStorage::current().bundleIdentifier(),
                                                         storage::SorvelStorage::current().dataDirectory(),
                                                         QDBusConnection::sessionBus());
    return *instance;
}

QString SingleInstance::objectPath(const QString& applicationID) {
    QString path = QLatin1Char('/') + applicationID;
    path.replace(QLatin1Char('.'), QLatin1Char('/'));
    path.replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

QStringList SingleInstance::files(const QStringList& arguments) {
    QStringList files;
    for (const QString& argument : arguments.mid(1)) {
        if (argument.startsWith(QLatin1Char('-'))) continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        files.append(QFileInfo(path).absoluteFilePath());
    }
    return files;
}

bool SingleInstance::lockDataFolder() {
    if (!QDir().mkpath(m_dataFolder)) return true;
    const QByteArray path = QFile::encodeName(m_dataFolder + QStringLiteral("/.sorvel.lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A folder that takes no lock file cannot be shared through one either.
    if (fd < 0) return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lock = fd;
    return true;
}

SingleInstance::Claim SingleInstance::claim(const QStringList& files) {
    if (m_bus.isConnected()) {
        QDBusConnectionInterface* names = m_bus.interface();
        const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply = names->registerService(
            m_applicationID, QDBusConnectionInterface::DontQueueService, QDBusConnectionInterface::DontAllowReplacement);
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceNotRegistered) {
            QStringList uris;
            for (const QString& file : files) uris.append(QUrl::fromLocalFile(file).toString());
            QDBusMessage call =
                uris.isEmpty()
                    ? QDBusMessage::createMethodCall(m_applicationID, objectPath(m_applicationID),
                                                     QLatin1String(interfaceName), QStringLiteral("Activate"))
                    : QDBusMessage::createMethodCall(m_applicationID, objectPath(m_applicationID),
                                                     QLatin1String(interfaceName), QStringLiteral("Open"));
            if (uris.isEmpty())
                call << QVariantMap();
            else
                call << uris << QVariantMap();
            const QDBusMessage answer = m_bus.call(call, QDBus::Block, handOverTimeout);
            if (answer.type() == QDBusMessage::ReplyMessage) return Claim::handedOver;
            std::fprintf(stderr, "SORVEL уже запущен, но не ответил: %s\n", qUtf8Printable(answer.errorMessage()));
            return Claim::unanswered;
        }
        if (reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered)
            m_bus.registerObject(objectPath(m_applicationID), new SingleInstanceAdaptor(*this),
                                 QDBusConnection::ExportAllSlots);
    }
    if (!lockDataFolder()) {
        std::fprintf(stderr, "SORVEL уже запущен с папкой данных %s%s\n", qUtf8Printable(m_dataFolder),
                     files.isEmpty() ? "" : "; файлы не переданы: сессионной шины нет");
        return Claim::running;
    }
    return Claim::first;
}

} // namespace sorvel::proto
