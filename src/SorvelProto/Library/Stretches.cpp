/*
 * Cuts a range of indices into contiguous stretches of nearly equal length and runs them on Qt's
 * thread pool, blocking the caller until the last has finished.
 */
#include "SorvelProto/Library/Stretches.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>
#include <algorithm>
#include <numeric>
#include <vector>

namespace sorvel::proto {

std::size_t stretchCount(std::size_t count, std::size_t smallest) {
    return std::clamp<std::size_t>(count / std::max<std::size_t>(smallest, 1), 1,
                                   std::size_t(std::max(QThread::idealThreadCount(), 1)));
}

void inStretches(std::size_t stretches, std::size_t count,
                 const std::function<void(std::size_t stretch, std::size_t from, std::size_t to)>& work) {
    // Each end is computed as the next start, so no index is missed or run twice: 10 indices in 3
    // stretches part at 0, 3, 6 and 10.
    const auto run = [&](std::size_t k) { work(k, count * k / stretches, count * (k + 1) / stretches); };
    if (stretches <= 1) {
        if (stretches == 1) run(0);
        return;
    }
    std::vector<std::size_t> indices(stretches);
    std::iota(indices.begin(), indices.end(), std::size_t(0));
    QtConcurrent::blockingMap(indices, [&](std::size_t k) { run(k); });
}

} // namespace sorvel::proto
