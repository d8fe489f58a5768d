#pragma once

#include "StoreBase.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <functional>

namespace sorvel::store {

// The base of a hand-written QML face for one store: the subclass declares one property per state
// field the views read, each with its own NOTIFY signal, and ties the signal to the field here,
// so a view is told only about the fields a step really changed.
class StoreAdaptor : public QObject {
    Q_OBJECT
public:
    explicit StoreAdaptor(StoreBase* store, QObject* parent = nullptr);

protected:
    void notifyOn(int fieldIndex, std::function<void()> notify);

    template <typename Derived>
    void notifyOn(int fieldIndex, void (Derived::*signal)()) {
        auto* self = static_cast<Derived*>(this);
        notifyOn(fieldIndex, [self, signal] { (self->*signal)(); });
    }

private:
    void onFieldChanged(int index);

    QPointer<StoreBase> m_store;
    QHash<int, QList<std::function<void()>>> m_notify;
};

} // namespace sorvel::store
