#pragma once

#include "Library/Library.h"
#include "Services/ShellHooks.h"
#include "support/ManualClock.h"
#include "support/TestHome.h"

#include <QStringList>

namespace sorvel::test {

// A shell test's world: its own home, a manual clock, and the interface sounds and player calls
// the shell asked for, in order ("tap:<sound>", "play:<sound>", "open:<item>" or "open:none").
class ShellTest : public HomeTest {
protected:
    ShellTest();
    ~ShellTest() override;

    // A finished recording whose audio lies in its own session folder of the recordings folder,
    // with one transcript line.
    struct Recording {
        int id = 0;
        QString folder;
        QString audio;
    };
    Recording addRecording(proto::Library& library, const QString& title, const QString& session,
                           const QString& line = QStringLiteral("Начинаем"));
    // A finished record with its audio at the given path (made when missing), anywhere.
    int addRecordingAt(proto::Library& library, const QString& title, const QString& audio,
                       const QString& identity);

    // The sounds heard so far, and forgets them.
    QStringList takeSounds();
    // The action journal's lines without their times.
    [[nodiscard]] static QStringList journal();

    ManualClock manual;
    QStringList calls;
};

} // namespace sorvel::test
