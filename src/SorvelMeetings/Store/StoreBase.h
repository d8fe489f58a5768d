#pragma once

#include <QObject>

namespace sorvel::store {

// The part of a store that moc can see: a template cannot carry signals, so every store derives
// from this and tells its observers which state field a reducer step changed.
class StoreBase : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // The field at this position of the state's field list now holds a different value.
    void fieldChanged(int index);
};

} // namespace sorvel::store
