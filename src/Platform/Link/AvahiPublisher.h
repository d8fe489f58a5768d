#pragma once

#include "Platform/Link/ServicePublisher.h"

#include <avahi-client/client.h>
#include <avahi-client/publish.h>
#include <memory>

namespace sorvel::platform {

class AvahiPoll;

// The calls the publisher makes into the Avahi client library, so its state machine can be driven
// by a double where no daemon runs. The live calls forward one to one.
class AvahiCalls {
public:
    virtual ~AvahiCalls() = default;
    // A client made with AVAHI_CLIENT_NO_FAIL: a missing daemon is a client waiting in
    // AVAHI_CLIENT_CONNECTING, not an error. Reports go to the publisher's clientChanged.
    virtual AvahiClient* newClient(class AvahiPublisher& publisher, int& error) = 0;
    virtual void freeClient(AvahiClient* client) = 0;
    virtual AvahiEntryGroup* newGroup(AvahiClient* client, AvahiPublisher& publisher) = 0;
    virtual int addService(AvahiEntryGroup* group, const QByteArray& name, quint16 port) = 0;
    virtual int commit(AvahiEntryGroup* group) = 0;
    virtual void freeGroup(AvahiEntryGroup* group) = 0;
    virtual int clientError(AvahiClient* client) = 0;
    virtual QString errorText(int error) = 0;

    static std::unique_ptr<AvahiCalls> live();
};

// Publishes "_sorvel._tcp"-type services through the Avahi daemon: a collision takes Avahi's
// alternative name, a lost daemon makes a new client and publishes again once it is back.
class AvahiPublisher final : public ServicePublisher {
    Q_OBJECT
public:
    explicit AvahiPublisher(QByteArray type, std::unique_ptr<AvahiCalls> calls = AvahiCalls::live(),
                            QObject* parent = nullptr);
    ~AvahiPublisher() override;

    void publish(const QString& name, quint16 port) override;
    void withdraw() override;

    // The name, cut to 63 bytes of UTF-8 on a code-point boundary (the DNS label limit).
    static QByteArray serviceName(const QString& name);

    // Reports of the client and the entry group, from the library or a test's double.
    void clientChanged(AvahiClient* client, AvahiClientState state);
    void groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state);

    [[nodiscard]] const QByteArray& type() const { return m_type; }
    [[nodiscard]] QString currentName() const { return QString::fromUtf8(m_name); }

private:
    void makeClient();
    void register_(AvahiClient* client);
    void dropGroup();
    void fail(int error);

    QByteArray m_type;
    std::unique_ptr<AvahiCalls> m_calls;
    AvahiClient* m_client = nullptr;
    AvahiEntryGroup* m_group = nullptr;
    QByteArray m_name;
    quint16 m_port = 0;
    bool m_wanted = false;
};

} // namespace sorvel::platform
