#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto {

// One process per flavour on a data folder. The first start owns the D-Bus name of the
// application id on the session bus and answers org.freedesktop.Application there; a later start
// asks it to raise its window (and to import the files it was given) and ends. The lock file in
// the data folder keeps a second process out where no session bus is, or where two buses reach one
// data folder. Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Claim {
        // This process is the one: the name (when a bus is there) and the lock are its own.
        first,
        // The running one was asked to raise its window: end with 0.
        handedOver,
        // Another process holds the data folder's lock and no bus reaches it: end with 0.
        running,
        // The name's owner did not answer: end with 1, the data folder untouched.
        unanswered,
    };

    SingleInstance(QString applicationID, QString dataFolder, QDBusConnection bus, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Files are local paths, made absolute here so the running process can find them.
    Claim claim(const QStringList& files);

    // The application's own instance, on the session bus.
    static SingleInstance& shared();
    // The object path of an application id: "company.dumo.sorvel" → "/company/dumo/sorvel".
    static QString objectPath(const QString& applicationID);
    // The local files named by the command line's arguments, absolute.
    static QStringList files(const QStringList& arguments);

Q_SIGNALS:
    // Another start asked for the window, with the files it was given (none for a plain start).
    void activated(const QStringList& files);

private:
    bool lockDataFolder();

    QString m_applicationID;
    QString m_dataFolder;
    QDBusConnection m_bus;
    int m_lock = -1;
};

// org.freedesktop.Application at the application's object path: Activate raises the window,
// Open also imports the files of its URIs.
class SingleInstanceAdaptor : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SingleInstanceAdaptor(SingleInstance& owner);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& name, const QVariantList& parameter, const QVariantMap& platformData);

Q_SIGNALS:
    void activated(const QStringList& files);
};

} // namespace sorvel::proto
