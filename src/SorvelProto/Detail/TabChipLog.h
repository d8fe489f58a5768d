#pragma once

#include <QJSValue>
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace sorvel::proto {

// A tab chip's click: the tab sound, then the chip's action, each timed, then the journal's line
// of both times and the busy note naming the tab whose content is being built.
class TabChipLog : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE void click(const QString& title, QJSValue action);
};

} // namespace sorvel::proto
