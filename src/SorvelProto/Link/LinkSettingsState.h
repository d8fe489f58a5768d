#pragma once

#include "SorvelProto/Link/Link.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// The state of the settings' phone-link block: the switch's position, the state line and what the
// rows show, over one link service (the shared one unless a test gives its own).
class LinkSettingsState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(sorvel::proto::Link* link READ link WRITE setLink NOTIFY linkChanged)
    // The switch; setting it switches the link on or off.
    Q_PROPERTY(bool on READ on WRITE setOn NOTIFY onChanged)
    Q_PROPERTY(QString stateLine READ stateLine NOTIFY linkStateChanged)
    Q_PROPERTY(QString code READ code NOTIFY linkStateChanged)
    Q_PROPERTY(QString last READ last NOTIFY linkStateChanged)
    // The code row and the last-delivery row.
    Q_PROPERTY(bool showsCode READ on NOTIFY onChanged)
    Q_PROPERTY(bool showsLast READ showsLast NOTIFY linkStateChanged)
public:
    explicit LinkSettingsState(QObject* parent = nullptr);

    [[nodiscard]] Link* link() const { return m_link; }
    void setLink(Link* link);
    [[nodiscard]] bool on() const { return m_on; }
    void setOn(bool on);
    [[nodiscard]] QString stateLine() const;
    [[nodiscard]] QString code() const;
    [[nodiscard]] QString last() const;
    [[nodiscard]] bool showsLast() const;

    // The block is shown: the switch takes the stored preference, which (re)starts a link that is on.
    Q_INVOKABLE void show();
    Q_INVOKABLE void newCode();

Q_SIGNALS:
    void linkChanged();
    void onChanged();
    void linkStateChanged();

private:
    QPointer<Link> m_link;
    bool m_on = false;
};

} // namespace sorvel::proto
