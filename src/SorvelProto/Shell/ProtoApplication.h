#pragma once

#include <QApplication>

namespace sorvel::proto {

// The application object: each event's delivery is marked for the journal's hang watch, so a busy
// label ends with the event whose work it names.
class ProtoApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace sorvel::proto
