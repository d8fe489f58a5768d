/*
 * Gives the summary tests a test home, a local server and a record of what the summary code
 * reports. SignedInSummaryTest mounts the summariser double on the identity server, so one base
 * URL serves both account and summary requests, then installs the account wiring, a manual clock
 * and the hook recorder. SummaryHookCalls fills the shared SummaryHooks with lambdas that append
 * to its lists, and TearDown empties the hooks again.
 */
#pragma once

#include "../Account/AccountTestSupport.h"
#include "ServerDoubles/SummarizeServerDouble.h"
#include "SorvelProto/Account/ServerLimits.h"
#include "SorvelProto/Library/LibraryHooks.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "support/ManualClock.h"

#include <gtest/gtest.h>

namespace sorvel::test {

using doubles::SummarizeServerDouble;

// Everything the summary hooks were handed, in order.
struct SummaryHookCalls {
    struct Tasks {
        int item;
        QString meeting;
        QList<proto::SummaryAction> actions;
        std::map<QString, QDateTime> dueDates;
        QList<proto::Voice> voices;
    };
    struct Ready {
        int item;
        QString title;
        QStringList decisions;
        QStringList points;
        QList<proto::SummaryAction> actions;
    };
    struct Notice {
        QString title;
        QString detail;
        std::optional<int> item;
    };

    QList<Tasks> tasks;
    QList<Ready> ready;
    QList<Notice> notices;
    QStringList shown;
    QStringList taps;
    QStringList plays;
    // Input, not a record: a test fills it by item and the correction hook answers from it.
    std::map<int, QString> corrections;

    // The lambdas hold a pointer to this object, so it must not move or be destroyed while the
    // hooks are installed.
    void install() {
        proto::SummaryHooks& hooks = proto::SummaryHooks::shared();
        hooks.absorbTasks =
            [this](int item, const QString& meeting, const QList<proto::SummaryAction>& actions,
                   const std::map<QString, QDateTime>& dueDates, const QList<proto::Voice>& voices) {
                tasks.append({item, meeting, actions, dueDates, voices});
            };
        // The voices are not kept here, unlike in absorbTasks, so Ready has no field for them.
        hooks.summaryReady = [this](int item, const QString& title, const QStringList& decisions,
                                    const QStringList& points, const QList<proto::SummaryAction>& actions,
                                    const QList<proto::Voice>&) {
            ready.append({item, title, decisions, points, actions});
        };
        hooks.postNotice = [this](const QString& title, const QString& detail, std::optional<int> item) {
            notices.append({title, detail, item});
        };
        hooks.showNotice = [this](const QString& text) { shown.append(text); };
        hooks.tapSound = [this](const QString& sound) { taps.append(sound); };
        hooks.playSound = [this](const QString& sound) { plays.append(sound); };
        hooks.correction = [this](int item) -> std::optional<QString> {
            // find leaves the map unchanged on a miss, where operator[] would add an empty string
            // that later looks like a correction.
            const auto found = corrections.find(item);
            if (found == corrections.end()) return std::nullopt;
            return found->second;
        };
    }
};

// A test home signed in against the identity double, whose server also answers "/api/summarize".
class SignedInSummaryTest : public HomeTest {
protected:
    void SetUp() override {
        server.mount([this](const HttpRequest& request, const QByteArray& path) {
            return summariser.answer(request, path);
        });
        wiring.install();
        proto::ServerLimits::setClock(manual.clock());
        calls.install();
    }
    // Assigning {} to SummaryHooks drops the lambdas that point into calls before the fixture is
    // destroyed, so a later test does not inherit them.
    void TearDown() override {
        putBackTheAccountState();
        proto::SummaryHooks::shared() = {};
        proto::LibraryHooks::shared() = {};
        proto::AccountHooks::shared() = {};
    }

    void signIn() { signInToTheDouble(); }

    // Requests that reached the summariser.
    int summaries() const { return summariser.requestCount(); }

    IdentityServerDouble server;
    SummarizeServerDouble summariser;
    // Reads server.baseURL() while being constructed, so server has to be declared above it.
    AccountWiring wiring{server.baseURL(), tokenFileUnder(home)};
    ManualClock manual;
    SummaryHookCalls calls;
};

} // namespace sorvel::test
