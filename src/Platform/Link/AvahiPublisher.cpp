/*
 * Announces one service through the Avahi daemon and keeps it announced under a free name.
 * publish() creates a client, whose state reports drive the rest: once it is running, register_()
 * fills and commits an entry group, and the group's reports then confirm the name or call for
 * another. Errors are signalled through failed(). The library calls go through AvahiCalls, so the
 * state handling does not depend on the live library. Callbacks can arrive while a client or group
 * is still being created, so the handlers also set m_client and m_group.
 */
#include "Platform/Link/AvahiPublisher.h"

#include "Platform/Link/AvahiPoll.h"

#include <QTimer>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

namespace sorvel::platform {

namespace {

void clientCallback(AvahiClient* client, AvahiClientState state, void* userdata) {
    static_cast<AvahiPublisher*>(userdata)->clientChanged(client, state);
}

void groupCallback(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    static_cast<AvahiPublisher*>(userdata)->groupChanged(group, state);
}

class LiveCalls final : public AvahiCalls {
public:
    AvahiClient* newClient(AvahiPublisher& publisher, int& error) override {
        // NO_FAIL lets the client be created without a running daemon; it then reports CONNECTING
        // and waits.
        return avahi_client_new(m_poll.poll(), AVAHI_CLIENT_NO_FAIL, clientCallback, &publisher, &error);
    }
    void freeClient(AvahiClient* client) override { avahi_client_free(client); }
    AvahiEntryGroup* newGroup(AvahiClient* client, AvahiPublisher& publisher) override {
        return avahi_entry_group_new(client, groupCallback, &publisher);
    }
    int addService(AvahiEntryGroup* group, const QByteArray& name, quint16 port) override {
        // No TXT record: Avahi publishes the mandatory empty one itself.
        return avahi_entry_group_add_service(group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0),
                                             name.constData(), m_type.constData(), nullptr, nullptr, port,
                                             nullptr);
    }
    int commit(AvahiEntryGroup* group) override { return avahi_entry_group_commit(group); }
    void freeGroup(AvahiEntryGroup* group) override { avahi_entry_group_free(group); }
    int clientError(AvahiClient* client) override { return avahi_client_errno(client); }
    QString errorText(int error) override { return QString::fromUtf8(avahi_strerror(error)); }

    QByteArray m_type;

private:
    // Clients use this poll table until they are freed, so it must outlive them; the publisher
    // withdraws before it destroys its calls.
    AvahiPoll m_poll;
};

} // namespace

std::unique_ptr<AvahiCalls> AvahiCalls::live() {
    return std::make_unique<LiveCalls>();
}

AvahiPublisher::AvahiPublisher(QByteArray type, std::unique_ptr<AvahiCalls> calls, QObject* parent)
    : ServicePublisher(parent)
    , m_type(std::move(type))
    , m_calls(std::move(calls)) {
    // live() takes no type, so the type is handed over here; other AvahiCalls implementations are
    // left as they are.
    if (auto* live = dynamic_cast<LiveCalls*>(m_calls.get())) live->m_type = m_type;
}

AvahiPublisher::~AvahiPublisher() {
    withdraw();
}

// A DNS label holds at most 63 bytes. For 62 ASCII letters and an "é", 64 bytes in all, byte 63 is
// a continuation byte, so the cut moves back to 62 and drops the whole letter.
QByteArray AvahiPublisher::serviceName(const QString& name) {
    QByteArray bytes = name.toUtf8();
    if (bytes.size() <= 63) return bytes;
    qsizetype end = 63;
    // Back up over continuation bytes to the start of the code point that would be cut.
    while (end > 0 && (quint8(bytes[end]) & 0xC0) == 0x80)
        --end;
    return bytes.left(end);
}

void AvahiPublisher::publish(const QString& name, quint16 port) {
    withdraw();
    m_wanted = true;
    m_name = serviceName(name);
    m_port = port;
    makeClient();
}

void AvahiPublisher::withdraw() {
    // Cleared first, so reports that arrive during the teardown are ignored.
    m_wanted = false;
    // The group goes before its client, because freeing a client also frees its groups.
    dropGroup();
    if (m_client) {
        AvahiClient* client = m_client;
        // Cleared before the free, so a report from inside it finds no pointer to a client being
        // destroyed.
        m_client = nullptr;
        m_calls->freeClient(client);
    }
}

void AvahiPublisher::makeClient() {
    int error = 0;
    AvahiClient* made = m_calls->newClient(*this, error);
    if (!made) {
        fail(error);
        return;
    }
    // The first report may arrive from inside newClient, before m_client is set.
    if (!m_client) m_client = made;
}

void AvahiPublisher::dropGroup() {
    if (!m_group) return;
    AvahiEntryGroup* group = m_group;
    m_group = nullptr;
    m_calls->freeGroup(group);
}

void AvahiPublisher::fail(int error) {
    Q_EMIT failed(m_calls->errorText(error));
}

void AvahiPublisher::register_(AvahiClient* client) {
    // A group that still exists is reused; after dropGroup() a new one is made.
    if (!m_group) m_group = m_calls->newGroup(client, *this);
    if (!m_group) {
        fail(m_calls->clientError(client));
        return;
    }
    for (;;) {
        const int added = m_calls->addService(m_group, m_name, m_port);
        // A clash known at once is settled here: the name gets a suffix, as in "Name #2", is cut
        // to 63 bytes again and is retried. A clash found after the commit comes through
        // groupChanged().
        if (added == AVAHI_ERR_COLLISION) {
            char* other = avahi_alternative_service_name(m_name.constData());
            m_name = serviceName(QString::fromUtf8(other));
            avahi_free(other);
            continue;
        }
        if (added < 0) {
            fail(added);
            return;
        }
        break;
    }
    if (const int committed = m_calls->commit(m_group); committed < 0) fail(committed);
}

void AvahiPublisher::clientChanged(AvahiClient* client, AvahiClientState state) {
    // Stores the client when this report comes from inside newClient, so the code below can
    // already use it.
    if (!m_client) m_client = client;
    if (!m_wanted) return;
    switch (state) {
    case AVAHI_CLIENT_S_RUNNING:
        register_(client);
        break;
    case AVAHI_CLIENT_S_COLLISION:
    case AVAHI_CLIENT_S_REGISTERING:
        // The host name is being (re)established: the entries go and come back once running.
        dropGroup();
        break;
    // Reported as a failure, yet the client is kept: it goes on to RUNNING when the daemon
    // appears.
    case AVAHI_CLIENT_CONNECTING:
        fail(AVAHI_ERR_NO_DAEMON);
        break;
    case AVAHI_CLIENT_FAILURE: {
        const int error = m_calls->clientError(client);
        fail(error);
        // A lost daemon: a fresh client waits for it to come back (NO_FAIL), from the loop, since
        // this report comes from inside the old client.
        if (error == AVAHI_ERR_DISCONNECTED) {
            QTimer::singleShot(0, this, [this] {
                // withdraw() may have run between the report and this call.
                if (!m_wanted) return;
                // Only forgotten, not freed: freeing the old client below takes its group along.
                m_group = nullptr;
                if (m_client) {
                    AvahiClient* old = m_client;
                    m_client = nullptr;
                    m_calls->freeClient(old);
                }
                makeClient();
            });
        }
        break;
    }
    }
}

void AvahiPublisher::groupChanged(AvahiEntryGroup* group, AvahiEntryGroupState state) {
    if (!m_wanted) return;
    // The first report may come from inside newGroup, before register_() has stored the result.
    if (!m_group) m_group = group;
    switch (state) {
    case AVAHI_ENTRY_GROUP_ESTABLISHED:
        Q_EMIT established(QString::fromUtf8(m_name));
        break;
    case AVAHI_ENTRY_GROUP_COLLISION: {
        char* other = avahi_alternative_service_name(m_name.constData());
        // The new name replaces the old one, so established() reports the name really in use.
        m_name = serviceName(QString::fromUtf8(other));
        avahi_free(other);
        dropGroup();
        // dropGroup() has cleared m_group, so this registers the new name in a fresh group.
        if (m_client) register_(m_client);
        break;
    }
    case AVAHI_ENTRY_GROUP_FAILURE:
        // The detailed error is kept by the client; without one, only the general code is left.
        fail(m_client ? m_calls->clientError(m_client) : AVAHI_ERR_FAILURE);
        break;
    case AVAHI_ENTRY_GROUP_UNCOMMITED:
    case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
}

} // namespace sorvel::platform
