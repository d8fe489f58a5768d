/*
 * Relays each field change of a store to the callbacks registered under that field's index.
 */
#include "StoreAdaptor.h"

namespace sorvel::store {

StoreAdaptor::StoreAdaptor(StoreBase* store, QObject* parent)
    : QObject(parent),
      m_store(store) {
    if (store) connect(store, &StoreBase::fieldChanged, this, &StoreAdaptor::onFieldChanged);
}

// Callbacks under one index add up and run in the order they were registered.
void StoreAdaptor::notifyOn(int fieldIndex, std::function<void()> notify) {
    m_notify[fieldIndex].append(std::move(notify));
}

void StoreAdaptor::onFieldChanged(int index) {
    const auto it = m_notify.constFind(index);
    if (it == m_notify.constEnd()) return;
    for (const auto& notify : *it) notify();
}

} // namespace sorvel::store
