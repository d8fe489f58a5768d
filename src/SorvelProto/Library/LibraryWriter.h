#pragma once

#include <QObject>
#include <QPointer>
#include <QThreadPool>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>

namespace sorvel::proto {

// Writes the library file off the main thread, one save at a time and in the order they were
// asked for. A save asked for while another is under way starts when that one has ended, with
// the state of that moment: a burst of edits costs one more write rather than one each, and an
// older state never overtakes a newer one. Main thread, except the work it runs.
class LibraryWriter : public QObject {
    Q_OBJECT
public:
    // Runs on the writing thread; throws what the write throws.
    using Work = std::function<void()>;
    // Runs on the main thread when the save's turn comes and makes the work for the state of
    // that moment.
    using Prepare = std::function<Work()>;
    // Runs on the main thread once the work has run, with its error or none.
    using Finish = std::function<void(std::exception_ptr)>;

    static LibraryWriter& shared();

    // Asks for a save on owner's behalf. An earlier request of the same owner that has not
    // started yet stands for this one too (false: this one's finish will not run); nothing runs
    // for an owner gone by its turn.
    bool request(QObject* owner, Prepare prepare, Finish finish);
    // Asks for work in the same turns that readies a later save and stores nothing (encoding
    // records ahead): it stands for no save, so a save asked for after it still runs.
    void prepareAhead(QObject* owner, Prepare prepare);
    // Drops owner's requests that have not started: a save of the owner's newer state stands for them.
    void withdraw(QObject* owner);
    // Blocks until no save is under way or waiting, with every outcome delivered.
    void settle();

private:
    LibraryWriter();

    struct Waiting {
        QPointer<QObject> owner;
        Prepare prepare;
        Finish finish;
        bool saves = true;
    };
    struct Running {
        QPointer<QObject> owner;
        Finish finish;
        std::mutex lock;
        std::condition_variable ended;
        bool done = false;
        std::exception_ptr error;
    };

    void startNext();
    void deliver();

    std::deque<Waiting> m_waiting;
    std::shared_ptr<Running> m_running;
    QThreadPool m_thread;
};

} // namespace sorvel::proto
