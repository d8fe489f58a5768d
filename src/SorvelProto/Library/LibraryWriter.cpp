/*
 * Queues saves on the main thread and runs them one by one on a single worker thread. startNext
 * prepares the front request and hands its work over, the worker marks it done and posts deliver
 * back, and deliver runs the finish and starts the next. m_waiting and m_running are touched on
 * the main thread only; what the two threads share lies in Running, under its lock.
 */
#include "SorvelProto/Library/LibraryWriter.h"

namespace sorvel::proto {

LibraryWriter::LibraryWriter() {
    m_thread.setMaxThreadCount(1);
}

LibraryWriter& LibraryWriter::shared() {
    // Never destroyed: a save may still be on its way to the disk while the process ends.
    static LibraryWriter* writer = new LibraryWriter;
    return *writer;
}

bool LibraryWriter::request(QObject* owner, Prepare prepare, Finish finish) {
    // The running save is not looked at: it holds an older state, so a new request must still
    // queue.
    for (const Waiting& waiting : m_waiting)
        if (waiting.owner == owner && waiting.saves) return false;
    m_waiting.push_back({owner, std::move(prepare), std::move(finish)});
    startNext();
    return true;
}

void LibraryWriter::prepareAhead(QObject* owner, Prepare prepare) {
    // The finish does nothing, so an error in this work is dropped.
    m_waiting.push_back({owner, std::move(prepare), [](std::exception_ptr) {}, false});
    startNext();
}

void LibraryWriter::withdraw(QObject* owner) {
    std::erase_if(m_waiting, [&](const Waiting& waiting) { return waiting.owner == owner; });
}

void LibraryWriter::startNext() {
    while (!m_running && !m_waiting.empty()) {
        Waiting next = std::move(m_waiting.front());
        m_waiting.pop_front();
        if (!next.owner) continue;
        Work work;
        try {
            work = next.prepare();
        } catch (...) {
            next.finish(std::current_exception());
            continue;
        }
        auto running = std::make_shared<Running>();
        running->owner = next.owner;
        running->finish = std::move(next.finish);
        // Set before the work starts, so deliver finds it however quickly the work ends.
        m_running = running;
        m_thread.start([this, running, work = std::move(work)]() mutable {
            std::exception_ptr error;
            try {
                work();
            } catch (...) {
                error = std::current_exception();
            }
            // What the save held goes here, on its own thread.
            work = nullptr;
            {
                const std::lock_guard lock(running->lock);
                running->error = error;
                running->done = true;
            }
            running->ended.notify_all();
            QMetaObject::invokeMethod(
                this, [this] { deliver(); }, Qt::QueuedConnection);
        });
    }
}

void LibraryWriter::deliver() {
    if (!m_running) return;
    {
        const std::lock_guard lock(m_running->lock);
        // A call queued for a save that settle already delivered can arrive while the next one
        // runs.
        if (!m_running->done) return;
    }
    // Cleared before the finish runs, so a request made from it can start at once.
    const std::shared_ptr<Running> ended = std::move(m_running);
    if (ended->owner) ended->finish(ended->error);
    startNext();
}

void LibraryWriter::settle() {
    for (;;) {
        if (const std::shared_ptr<Running> running = m_running) {
            std::unique_lock lock(running->lock);
            running->ended.wait(lock, [&] { return running->done; });
            // deliver takes this same lock, and a std::mutex cannot be locked twice by one thread.
            lock.unlock();
            deliver();
        } else if (!m_waiting.empty()) {
            startNext();
        } else {
            return;
        }
    }
}

} // namespace sorvel::proto
