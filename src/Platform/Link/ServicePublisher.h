#pragma once

#include <QObject>
#include <QString>

namespace sorvel::platform {

// Publishes one network service on the local network and says when it is visible.
class ServicePublisher : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Publishes the listener's port under the name, replacing an earlier publication.
    virtual void publish(const QString& name, quint16 port) = 0;
    virtual void withdraw() = 0;

Q_SIGNALS:
    // Visible on the network under this name (the name may have changed after a collision).
    void established(const QString& name);
    // Not visible, with the reason; the publisher keeps trying where the daemon comes back.
    void failed(const QString& reason);
};

} // namespace sorvel::platform
