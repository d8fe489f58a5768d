#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// Stand-in for in-app dictation's target until in-app dictation exists: no field is ever being
// dictated into, so `target` stays empty and the fields' focus rules apply unchanged.
class Dictation : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // The identifier of the field dictation writes into ("record.title", "speaker.name.<voice>").
    Q_PROPERTY(QString target READ target NOTIFY targetChanged)

public:
    using QObject::QObject;
    [[nodiscard]] QString target() const { return {}; }

Q_SIGNALS:
    void targetChanged();
};

} // namespace sorvel::proto
