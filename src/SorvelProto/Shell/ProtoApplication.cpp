#include "ProtoApplication.h"

#include "Journal/Trace.h"

namespace sorvel::proto {

bool ProtoApplication::notify(QObject* receiver, QEvent* event) {
    const Trace::Delivery delivery;
    return QApplication::notify(receiver, event);
}

} // namespace sorvel::proto
