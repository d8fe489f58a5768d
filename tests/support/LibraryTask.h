#pragma once

#include "SorvelProto/Library/LibraryWriter.h"
#include "support/RunTask.h"

#include <QCoreApplication>
#include <QEvent>
#include <stdexcept>

namespace sorvel::test {

// Ends a library call (a processing phase) by delivering only the library's writes and the
// resumption of their callers, without running the rest of the event loop: a fixture that makes
// records between two steps of a test leaves every other pass where the test holds it, as the
// calls did when they wrote on the spot. Throws what the call throws.
template <typename T>
T written(QCoro::Task<T> task) {
    auto outcome = std::make_shared<Outcome<T>>();
    auto running = capture(std::move(task), outcome);
    // A phase waits for one write; a few rounds cover calls that chain some.
    for (int round = 0; round < 16 && !outcome->done; ++round) {
        proto::LibraryWriter::shared().settle();
        QCoreApplication::sendPostedEvents(&proto::LibraryWriter::shared(), QEvent::MetaCall);
    }
    if (!outcome->done) throw std::runtime_error("the call waits for more than the library's writes");
    if (outcome->error) std::rethrow_exception(outcome->error);
    return std::move(*outcome->value);
}

inline void written(QCoro::Task<> task) {
    (void)written(detail::finished(std::move(task)));
}

} // namespace sorvel::test
