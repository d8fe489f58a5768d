#pragma once

#include <QObject>
#include <QVariantMap>

namespace sorvel::platform {

// Receives the one Response signal of a desktop portal request (org.freedesktop.portal.Request).
class PortalRequest : public QObject {
    Q_OBJECT
public:
    // 0 granted, 1 refused by the user, 2 anything else; 2 until the answer comes.
    uint code = 2;
    bool answeredYet = false;
    QVariantMap results;

public Q_SLOTS:
    void Response(uint response, const QVariantMap& answer) {
        code = response;
        results = answer;
        answeredYet = true;
        Q_EMIT answered();
    }

Q_SIGNALS:
    void answered();
};

} // namespace sorvel::platform
