#pragma once

#include "Platform/Link/ServicePublisher.h"

namespace sorvel::test {

// Publishes the link, or fails to, only when the test says so.
class HeldPublisher final : public platform::ServicePublisher {
public:
    void publish(const QString& name, quint16) override { m_name = name; }
    void withdraw() override {}
    void establish() { Q_EMIT established(m_name); }
    void fail(const QString& reason) { Q_EMIT failed(reason); }

private:
    QString m_name;
};

} // namespace sorvel::test
