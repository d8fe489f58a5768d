#pragma once

#include "DictationTestSupport.h"
#include "FedAudioSource.h"
#include "JournalFiles.h"
#include "SorvelProto/Services/AgentLiveConsent.h"
#include "SorvelProto/Captions/LiveCaptions.h"
#include "SorvelProto/Captions/LiveCaptionsWindow.h"
#include "SorvelProto/Journal/Trace.h"
#include "SorvelProto/Library/Library.h"
#include "support/TestHome.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>
#include <gtest/gtest.h>

namespace sorvel::test {

// What the captions told the rest of the application.
struct CaptionsCalls {
    QStringList notices;
    QStringList sounds;
    struct Post {
        QString title;
        QString detail;
        int item = 0;
    };
    std::vector<Post> posts;
    std::vector<int> opened;
    int sessionChanges = 0;
};

// Captions over a live transcriber of the test's making, a real library, consent and panel
// window in the test's own home, with every hook recorded.
class CaptionsTest : public HomeTest {
protected:
    CaptionsTest() {
        hooks.showNotice = [calls = calls](const QString& text) { calls->notices.append(text); };
        hooks.playSound = [calls = calls](const QString& sound) { calls->sounds.append(sound); };
        hooks.postReady = [calls = calls](const QString& title, const QString& detail, int item) {
            calls->posts.push_back({title, detail, item});
        };
        hooks.openItem = [calls = calls](int item) { calls->opened.push_back(item); };
        agent.liveSessionChanged = [calls = calls] { ++calls->sessionChanges; };
    }
    // A panel still shown goes before the captions it shows.
    ~CaptionsTest() override {
        window.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Captions over the given transcriber (none: a scripted one on a fed source and the manual clock).
    proto::LiveCaptions&
    make(std::function<std::unique_ptr<whisper::WhisperLiveTranscriber>()> transcriber = {}) {
        proto::LiveCaptions::Parts parts;
        parts.makeTranscriber = transcriber ? std::move(transcriber) : [this] {
            auto [processor, control] = fedProcessor();
            source = control;
            auto made = std::make_unique<whisper::WhisperLiveTranscriber>(
                scripted.functions(), std::move(processor), clock.clock());
            live = made.get();
            return made;
        };
        parts.batchState = batchState ? batchState : [this] { return batch; };
        parts.meetingModelKept = meetingModelKept;
        parts.letGoOfMeetingModel = letGoOfMeetingModel;
        parts.library = &library;
        parts.consent = &consent;
        parts.agent = &agent;
        parts.hooks = &hooks;
        parts.window = &window;
        parts.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(20, 41)); };
        captions = std::make_unique<proto::LiveCaptions>(std::move(parts));
        return *captions;
    }
    static void settle() {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }
    [[nodiscard]] QStringList journal() const { return withoutTimes(readLines(proto::Trace::filePath())); }
    [[nodiscard]] bool consentHasCaptions() const {
        for (const proto::AgentLiveSource& source : consent.sources())
            if (source.kind == proto::AgentLiveSource::Kind::captions) return true;
        return false;
    }

    ManualClock clock;
    ScriptedTranscriber scripted;
    std::shared_ptr<FedAudioSource::Control> source;
    whisper::WhisperLiveTranscriber* live = nullptr;
    proto::BatchTranscriptionRuntimeState batch = proto::BatchTranscriptionRuntimeState::idle();
    // When set, the meeting model's state comes from it instead of batch.
    std::function<proto::BatchTranscriptionRuntimeState()> batchState;
    // Whether work keeps a ready meeting model, and how it is let go (none: kept, never let go).
    std::function<bool()> meetingModelKept;
    std::function<QCoro::Task<>()> letGoOfMeetingModel;
    proto::Library library{clock.clock()};
    proto::AgentLiveConsent consent;
    proto::AgentHooks agent;
    proto::LiveCaptionsHooks hooks;
    proto::LiveCaptionsWindow window;
    std::shared_ptr<CaptionsCalls> calls = std::make_shared<CaptionsCalls>();
    std::unique_ptr<proto::LiveCaptions> captions;
};

} // namespace sorvel::test
