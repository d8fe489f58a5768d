#pragma once

#include "../SorvelAPI/APITestSupport.h"
#include "../SorvelProto/JournalFiles.h"
#include "Agent/APIAgentTurnSender.h"
#include "Services/AgentLiveConsent.h"
#include "Agent/AgentRuntime.h"
#include "Agent/AgentServices.h"
#include "Agent/AgentTools.h"
#include "Design/Cal.h"
#include "Journal/Trace.h"
#include "Library/Library.h"
#include "Notices/NoticeCenter.h"
#include "People/People.h"
#include "People/SpeakerFaces.h"
#include "People/Voiceprints.h"
#include "Tasks/CalendarStore.h"
#include "Tasks/MeetingTasks.h"
#include "Tasks/TaskChecks.h"
#include "support/EventLoop.h"
#include "support/OwnProcess.h"
#include <QRegularExpression>
#include "support/RunTask.h"
#include "support/ScopedEnvironment.h"
#include "support/TestHome.h"

#include <atomic>
#include <ctime>
#include <gtest/gtest.h>

namespace sorvel::test {

using proto::AgentLiveConsent;
using proto::AgentLiveSource;
using proto::AgentPrivacyScope;
using proto::AgentRuntime;
using proto::AgentServices;
namespace AgentTools = proto::AgentTools;

// A home of its own in Moscow on a fixed wall clock (Friday 13 March 2026, 10:30) and a monotonic
// clock the test moves. The shared feed, runtime, live consent, stores and notices outlive each
// case: they start again from this home, as a new start would.
class AgentTest : public HomeTest {
protected:
    AgentTest() {
        zone.set("TZ", "Europe/Moscow");
        ::tzset();
        if (!aloneInItsProcess()) startTheSharedObjectsAgain();
        proto::Cal::clock() = [this] { return now; };
        AgentServices& services = AgentServices::current();
        services.monotonic = [this] { return std::chrono::milliseconds(elapsed.load()); };
    }
    ~AgentTest() override {
        AgentServices::current() = AgentServices::live();
        proto::Cal::clock() = [] { return QDateTime::currentDateTime(); };
        zone.restore();
        ::tzset();
    }

    // The library first, the people directory last, as its migration reads the others.
    static void startTheSharedObjectsAgain() {
        AgentRuntime::shared().reset();
        proto::Agent& agent = proto::Agent::shared();
        agent.forgetAccount();
        agent.setParts(proto::Agent::Parts::live());
        AgentLiveConsent& consent = AgentLiveConsent::shared();
        for (const AgentLiveSource& source : QList<AgentLiveSource>(consent.sources())) consent.end(source);
        consent.revoke();
        proto::Library::shared().reopen();
        proto::TaskChecks::shared().reopen();
        proto::CalendarStore::shared().reopen();
        proto::MeetingTasks::shared().reopen();
        if (proto::Voiceprints* prints = proto::Voiceprints::existing()) prints->reopen();
        if (proto::SpeakerFaces* faces = proto::SpeakerFaces::existing()) faces->reopen();
        if (proto::People* people = proto::People::existing()) people->reopen();
        proto::NoticeCenter::shared().reopen();
    }

    // The agent's requests go through this client.
    void useClient(api::APIClient client, double timeoutScale = 1) {
        AgentServices& services = AgentServices::current();
        services.client = [client] { return client; };
        services.timeoutScale = timeoutScale;
        AgentRuntime::shared().setSender(std::make_shared<proto::APIAgentTurnSender>(
            [] { return AgentServices::current().client(); }, [] { return AgentServices::current().timeoutScale; }));
    }

    // A recording session whose live reading the user allowed; its scope.
    static AgentPrivacyScope allowLive(const QString& session = QStringLiteral("rec-1")) {
        AgentLiveConsent& consent = AgentLiveConsent::shared();
        consent.begin({AgentLiveSource::Kind::recording, session});
        const auto asked = consent.request();
        EXPECT_TRUE(asked && consent.allow(*asked));
        return consent.scope();
    }

    static std::optional<QString> ask(const QString& text, std::optional<AgentPrivacyScope> scope = std::nullopt,
                                      AgentRuntime::CardSink cards = {}) {
        return runTask(AgentRuntime::shared().run(AgentRuntime::Said{text, std::nullopt, {}}, scope, std::move(cards)),
                       std::chrono::seconds(60));
    }

    // The journal's texts without times and kinds.
    static QStringList journal() {
        QStringList texts;
        for (const QString& line : withoutTimes(readLines(proto::Trace::filePath())))
            texts.append(line.section(QStringLiteral(" · "), 1, -1));
        return texts;
    }
    static QStringList agentLines() { return journal().filter(QRegularExpression(QStringLiteral("^агент: "))); }

    ScopedEnvironment zone;
    QDateTime now{QDate(2026, 3, 13), QTime(10, 30)};
    std::atomic<qint64> elapsed{0};
};

} // namespace sorvel::test
