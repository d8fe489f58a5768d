#pragma once

#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QByteArray>
#include <QStringList>
#include <functional>
#include <sys/resource.h>

namespace sorvel::test {

// A library test's world: its own home, a manual clock, the undo stack and notices captured, an
// in-memory people directory.
class LibraryTest : public HomeTest {
protected:
    LibraryTest();
    ~LibraryTest() override;

    [[nodiscard]] QString libraryPath() const;
    [[nodiscard]] QString folder() const;
    void writeLibrary(const QByteArray& bytes) const;
    [[nodiscard]] QByteArray libraryBytes() const;
    // Files of the library's folder whose names start so.
    [[nodiscard]] QStringList filesStartingWith(const QString& prefix) const;
    // Runs the newest undo step.
    void undo();
    // What the file holds once the library's writes are done, as memory must agree with after
    // any write, good or failed.
    void expectDiskMatches(proto::Library& library) const;

    ManualClock manual;
    std::vector<std::pair<QString, std::function<void()>>> undoSteps;
    QStringList notices;
    QStringList conflicts;
    QStringList conflictDetails;
};

// The process may write no file larger than a few bytes while it lives: as root no permission
// stops a write, this does.
class WriteFailure {
public:
    WriteFailure();
    ~WriteFailure();

private:
    rlimit m_saved{};
};

// One stored record, as a document of the library file writes it.
QByteArray savedRecordJson(int id, const QString& date, const QString& extra = {});

} // namespace sorvel::test
