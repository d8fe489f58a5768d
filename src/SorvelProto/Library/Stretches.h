#pragma once

#include <cstddef>
#include <functional>

namespace sorvel::proto {

// Work over the indices 0 to count, cut into contiguous stretches run on several threads at once.

// How many stretches of at least smallest indices the machine's threads take: one for little work.
std::size_t stretchCount(std::size_t count, std::size_t smallest);
// Runs work(stretch, from, to) once for each of stretches stretches of 0 to count, and returns
// when all have run; with one stretch it runs on the caller alone. Work must not throw.
void inStretches(std::size_t stretches, std::size_t count,
                 const std::function<void(std::size_t stretch, std::size_t from, std::size_t to)>& work);

} // namespace sorvel::proto
