// The live consent and the tool policy as one table of operation sequences, the conversation
// history's purges, and the tool catalog against its golden file.
#include "Agent/AgentConversationHistory.h"
#include "Agent/AgentPrivacyPolicy.h"
#include "AgentFixture.h"
#include "support/BuildTree.h"

#include <QFile>
#include <set>

namespace sorvel::test {
namespace {

using proto::AgentConversationHistory;
using proto::AgentLiveConsentRequest;
namespace Policy = proto::AgentPrivacyPolicy;

// Plays operations on a consent: "begin rec", "begin cap", "end rec", "end cap", "request",
// "allow", "cancel", "revoke", and "allow old"/"cancel old" for the request made before the last
// rotation. Records the heard of the last operation.
struct ConsentPlay {
    // An instance of its own rather than the shared one, so a play starts with no sources, no
    // request and no grant.
    AgentLiveConsent consent;
    std::optional<AgentLiveConsentRequest> latest;
    // Moves up from latest when a new request is made. A refused request leaves both as they were,
    // so "allow old" means the request before the last successful one.
    std::optional<AgentLiveConsentRequest> older;
    QStringList heard;
    // Stays true for the begin and end operations, whose result is not looked at. "allow" and
    // "cancel" give false when no request was ever made.
    bool lastResult = true;

    // The handlers append in the order the signals arrive, so heard can be compared as a sequence
    // and not just as a set. They hold this, so a play must stay where it was constructed.
    ConsentPlay() {
        QObject::connect(&consent, &AgentLiveConsent::activeSourcesChanged, [this] { heard.append("sources"); });
        QObject::connect(&consent, &AgentLiveConsent::sessionIDChanged, [this] { heard.append("session"); });
        QObject::connect(&consent, &AgentLiveConsent::pendingChanged, [this] { heard.append("pending"); });
        QObject::connect(&consent, &AgentLiveConsent::grantChanged, [this] { heard.append("grant"); });
    }

    void play(const QString& operation) {
        // Clearing here drops the signals of the preparing operations, which leaves heard with
        // those of the last one.
        heard.clear();
        lastResult = true;
        const AgentLiveSource rec{AgentLiveSource::Kind::recording, QStringLiteral("r1")};
        const AgentLiveSource cap{AgentLiveSource::Kind::captions, QStringLiteral("c1")};
        if (operation == "begin rec") consent.begin(rec);
        else if (operation == "begin cap") consent.begin(cap);
        else if (operation == "end rec") consent.end(rec);
        else if (operation == "end cap") consent.end(cap);
        else if (operation == "request") {
            // No value comes back without an active session or while another request is pending;
            // the table has a row for both.
            const auto made = consent.request();
            lastResult = made.has_value();
            if (made) {
                older = latest;
                latest = made;
            }
        } else if (operation == "allow") lastResult = latest && consent.allow(*latest);
        else if (operation == "cancel") lastResult = latest && consent.cancel(*latest);
        else if (operation == "allow old") lastResult = older && consent.allow(*older);
        else if (operation == "revoke") lastResult = consent.revoke();
        else ADD_FAILURE() << operation.toStdString();
    }
};

// A case plays its preparing operations, takes the scope and session ID, plays the last operation
// and then compares both the new state and the standing of the old scope.
TEST(AgentConsentTest, OperationSequencesGiveTheStateTheSignalsAndTheValidityOfEarlierScopes) {
    struct Case {
        QStringList before;
        QString last;
        bool result;
        // Checked against both isAllowed() and scope().isLive(), which must agree.
        bool allowed;
        bool pending;
        bool sessionChanged;
        // Whether the scope taken before the last operation still validates after it.
        bool oldScopeValid;
        // The exact signals in their exact order; an extra, missing or swapped one fails the case.
        QStringList heard;
    };
    // For example, "begin cap" after a grant to "begin rec" starts a new session: the sources
    // change, the grant falls, the session ID changes, and the live scope taken before no longer
    // validates. Where nothing had been granted, the old scope is the base one, so oldScopeValid
    // is true. The result of "revoke" tells whether a grant was removed: with just a request
    // pending it is false, though the request is dropped and "pending" is heard.
    const QList<Case> cases{
        {{}, "request", false, false, false, false, true, {}},
        {{}, "begin rec", true, false, false, true, true, {"sources", "session"}},
        {{"begin rec"}, "request", true, false, true, false, true, {"pending"}},
        {{"begin rec", "request"}, "allow", true, true, false, false, true, {"grant", "pending"}},
        {{"begin rec", "request"}, "request", false, false, true, false, true, {}},
        {{"begin rec", "request"}, "cancel", true, false, false, false, true, {"pending"}},
        {{"begin rec", "request", "allow"}, "begin rec", true, true, false, false, true, {"sources"}},
        {{"begin rec", "request", "allow"}, "begin cap", true, false, false, true, false, {"sources", "grant", "session"}},
        {{"begin rec", "request", "allow"}, "end cap", true, true, false, false, true, {"sources"}},
        {{"begin rec", "request", "allow"}, "end rec", true, false, false, true, false, {"sources", "grant", "session"}},
        {{"begin rec", "begin cap", "request", "allow"}, "end cap", true, false, false, true, false,
         {"sources", "grant", "session"}},
        {{"begin rec", "request", "allow"}, "revoke", true, false, false, false, false, {"grant"}},
        {{"begin rec", "request", "allow", "revoke"}, "revoke", false, false, false, false, true, {}},
        {{"begin rec", "request", "allow", "revoke", "request"}, "allow", true, true, false, false, true,
         {"grant", "pending"}},
        // Asking while allowed keeps the grant; allowing that replaces it.
        {{"begin rec", "request", "allow"}, "request", true, true, true, false, true, {"pending"}},
        {{"begin rec", "request", "allow", "request"}, "allow", true, true, false, false, false, {"grant", "pending"}},
        // A request from before a rotation can neither allow nor cancel.
        {{"begin rec", "request", "begin cap", "request"}, "allow old", false, false, true, false, true, {}},
        {{"begin rec", "request", "end rec"}, "allow", false, false, false, false, true, {}},
        {{"begin rec", "request"}, "revoke", false, false, false, false, true, {"pending"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.before.join(", ") + " → " + c.last).toStdString());
        ConsentPlay play;
        for (const QString& operation : c.before) play.play(operation);
        // Taken before the last operation, as a scope held by a turn already under way would be.
        const AgentPrivacyScope oldScope = play.consent.scope();
        const auto oldSession = play.consent.sessionID();
        play.play(c.last);
        EXPECT_EQ(play.lastResult, c.result);
        EXPECT_EQ(play.consent.isAllowed(), c.allowed);
        EXPECT_EQ(play.consent.scope().isLive(), c.allowed);
        EXPECT_EQ(play.consent.pending().has_value(), c.pending);
        EXPECT_EQ(play.consent.sessionID() != oldSession, c.sessionChanged);
        EXPECT_EQ(play.consent.validates(oldScope), c.oldScopeValid);
        EXPECT_EQ(play.heard, c.heard);
        // The base scope carries no live access, so it must validate in whatever state the case
        // ends.
        EXPECT_TRUE(play.consent.validates(AgentPrivacyScope::base()));
        EXPECT_EQ(play.consent.hasActiveSession(), !play.consent.activeSources().isEmpty());
    }

    // Allowed again in the same session: a scope of the first grant stays stale.
    ConsentPlay play;
    // Uses the play declared after the loop, so no state of the table reaches this sequence.
    for (const char* operation : {"begin rec", "request", "allow"}) play.play(operation);
    const AgentPrivacyScope first = play.consent.scope();
    for (const char* operation : {"revoke", "request", "allow"}) play.play(operation);
    EXPECT_TRUE(play.consent.isAllowed());
    EXPECT_FALSE(play.consent.validates(first));
    EXPECT_TRUE(play.consent.validates(play.consent.scope()));
    // Both grants belong to one session, so the first scope went stale because of its grant and
    // not because the session changed. live can be dereferenced since both scopes were taken while
    // allowed.
    EXPECT_EQ(play.consent.scope().live->sessionID, first.live->sessionID);
}

TEST(AgentConsentTest, ThePolicyAdmitsTheBaseToolsEverywhereTheLiveOnesInLiveScopesAndNoLocalReader) {
    const AgentPrivacyScope base = AgentPrivacyScope::base();
    // Random IDs that no consent issued: the policy decides by the kind of scope. Whether a live
    // scope is still valid is a separate question, answered by AgentLiveConsent::validates().
    const AgentPrivacyScope live = AgentPrivacyScope::makeLive(QUuid::createUuid(), QUuid::createUuid());
    // Keeps the loop from passing on an empty list, and makes adding or removing a tool a
    // deliberate change here.
    EXPECT_EQ(Policy::knownTools().size(), 16);
    for (const QString& tool : Policy::knownTools()) {
        SCOPED_TRACE(tool.toStdString());
        const bool inBase = Policy::baseTools().contains(tool);
        const bool liveOnly = Policy::liveOnlyTools().contains(tool);
        EXPECT_EQ(Policy::allows(tool, base), inBase);
        // A tool in neither list is refused in both scopes, so a new tool stays closed until it is
        // put in one.
        EXPECT_EQ(Policy::allows(tool, live), inBase || liveOnly);
        // Together with the check above, this fails if a blocked tool is also listed as a base or
        // live one.
        if (Policy::blockedLocalReadTools().contains(tool)) {
            EXPECT_FALSE(Policy::allows(tool, live));
        }
    }
    // A name outside the known tools is refused even in the widest scope.
    EXPECT_FALSE(Policy::allows(QStringLiteral("shell"), live));
}

// pairs() is not a plain read: it erases the live exchanges that the given scope may not see
// before it returns the rest.
TEST(AgentHistoryTest, AScopeThatMayNotSeeALiveSessionErasesItsExchangesForGood) {
    const QUuid a = QUuid::createUuid();
    const QUuid b = QUuid::createUuid();
    const auto liveA = AgentPrivacyScope::makeLive(a, QUuid::createUuid());
    // The same session under another grant, to show which of the two IDs the history compares.
    const auto liveAOtherToken = AgentPrivacyScope::makeLive(a, QUuid::createUuid());
    const auto liveB = AgentPrivacyScope::makeLive(b, QUuid::createUuid());
    const auto base = AgentPrivacyScope::base();
    using Pairs = QList<std::pair<QString, QString>>;
    // Builds a new history for each part, because a call to pairs() may already have erased turns.
    const auto filled = [&] {
        AgentConversationHistory history;
        history.append("q1", "a1", liveA);
        history.append("q2", "a2", base);
        history.append("q3", "a3", liveA);
        return history;
    };

    AgentConversationHistory history = filled();
    // The session ID decides and the token does not, so a second grant in the same session still
    // sees all three exchanges.
    EXPECT_EQ(history.pairs(liveAOtherToken), (Pairs{{"q1", "a1"}, {"q2", "a2"}, {"q3", "a3"}}));
    // Reading with the base scope removes q1 and q3; the next line asks again with their own scope
    // and gets q2 alone.
    EXPECT_EQ(history.pairs(base), (Pairs{{"q2", "a2"}}));
    EXPECT_EQ(history.pairs(liveA), (Pairs{{"q2", "a2"}})) << "removed, not hidden";

    history = filled();
    EXPECT_EQ(history.pairs(liveB), (Pairs{{"q2", "a2"}}));
    // Looks at the stored turns themselves, to show that the exchanges of the other session are
    // gone from memory too.
    EXPECT_EQ(history.turns.size(), 1);

    history = filled();
    // Drops live exchanges whatever their session, so even the scope they were made in finds just
    // q2.
    history.discardLive();
    EXPECT_EQ(history.pairs(liveA), (Pairs{{"q2", "a2"}}));
    AgentConversationHistory bases;
    bases.append("q", "a", base);
    // A copy to compare with: discarding from a history of base exchanges must leave it equal in
    // full.
    const AgentConversationHistory kept = bases;
    bases.discardLive();
    EXPECT_EQ(bases, kept);

    // The history holds eight turns and drops the oldest: after appending 1 to 9, the first is "2"
    // and the last is "9".
    AgentConversationHistory nine;
    for (int i = 1; i <= 9; ++i) nine.append(QString::number(i), QString(), base);
    ASSERT_EQ(nine.turns.size(), 8);
    EXPECT_EQ(nine.turns.first().question, "2");
    EXPECT_EQ(nine.turns.last().question, "9");
}

TEST(AgentCatalogTest, TheSixteenToolsAreTheGoldenFileAndEachScopeGetsItsCut) {
    // Read from the source tree, so the file in the repository is the one compared.
    QFile golden(test::sourceDirectory() + QStringLiteral("/tests/SorvelProtoAgent/catalog.json"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    const nlohmann::json expected = nlohmann::json::parse(golden.readAll().toStdString());
    // Puts the tools in the same function format as the golden file. Arrays compare in order, so
    // names, descriptions, parameters and the order of the tools must all match; the order of keys
    // inside an object does not matter.
    nlohmann::json all = nlohmann::json::array();
    for (const AgentTools::Tool& tool : AgentTools::all())
        all.push_back({{"type", "function"},
                       {"function", {{"name", tool.name.toStdString()},
                                     {"description", tool.description.toStdString()},
                                     {"parameters", tool.parameters}}}});
    EXPECT_EQ(all, expected);
    // Picks entries from the golden file and keeps their order, so a scope's catalog must list its
    // tools in that order as well.
    const auto cut = [&](const std::set<std::string>& names) {
        nlohmann::json entries = nlohmann::json::array();
        for (const auto& entry : expected)
            if (names.count(entry["function"]["name"].get<std::string>())) entries.push_back(entry);
        return entries;
    };
    // The names are written out here rather than taken from the policy's lists, so a change in
    // those lists shows up as a failure. The base scope gets six tools and a live one gets eight.
    const std::set<std::string> base{"now", "search_memory", "memory_source", "add_task", "post_card", "draft_message"};
    std::set<std::string> live = base;
    live.insert({"call_peers", "captions"});
    EXPECT_EQ(AgentTools::catalog(AgentPrivacyScope::base()), cut(base));
    EXPECT_EQ(AgentTools::catalog(AgentPrivacyScope::makeLive(QUuid::createUuid(), QUuid::createUuid())), cut(live));
}

} // namespace
} // namespace sorvel::test
