#pragma once

#include "PeopleFixture.h"
#include "TextPrinting.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Playback/Sound.h"

#include <QLocale>
#include <functional>
#include <utility>
#include <vector>

namespace sorvel::test {

// A speaker screens test's world: the people test's real stores in the test's home, the Russian
// locale for name order, the undo steps captured, no interface sounds.
class SpeakerTest : public PeopleTest {
protected:
    SpeakerTest() {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        proto::Sound::setEnabled(false);
        proto::Library::shared().hideIntroduction();
        proto::LibraryHooks::shared().registerUndo = [this](const QString& title, std::function<void()> revert) {
            undoSteps.emplace_back(title, std::move(revert));
        };
    }
    ~SpeakerTest() override { proto::LibraryHooks::shared().registerUndo = {}; }

    void undo() {
        ASSERT_FALSE(undoSteps.empty());
        auto step = std::move(undoSteps.back());
        undoSteps.pop_back();
        step.second();
    }

    std::vector<std::pair<QString, std::function<void()>>> undoSteps;
};

} // namespace sorvel::test
