#include "SummaryTab.h"

#include "DetailHooks.h"

#include "SorvelProto/Account/AuthState.h"
#include "SorvelProto/Account/Limits.h"
#include "SorvelProto/Account/PlanLimits.h"
#include "SorvelProto/Library/Clipboard.h"
#include "SorvelProto/Library/Library.h"
#include "SorvelProto/Playback/Playback.h"
#include "SorvelProto/Services/TransientNotice.h"
#include "SorvelProto/Summary/SummaryData.h"
#include "SorvelProto/Summary/SummaryEdits.h"
#include "SorvelProto/Summary/SummaryEngine.h"
#include "SorvelProto/Summary/SummaryHooks.h"
#include "SorvelProto/Summary/SummaryState.h"
#include "SorvelProto/Tasks/MeetingTasks.h"

#include <cmath>

namespace sorvel::proto {
namespace {

constexpr int introductionID = 1;

// A task row's inputs: its text, the owner the summary named (null for none) and the due wording.
QVariantMap taskRow(const QString& text, const std::optional<QString>& assignee, const std::optional<QString>& due) {
    return {{QStringLiteral("text"), text},
            {QStringLiteral("assignee"), assignee ? QVariant(*assignee) : QVariant()},
            {QStringLiteral("dueText"), due.value_or(QString())}};
}

} // namespace

SummaryTab::SummaryTab(QObject* parent)
    : QObject(parent) {
    const auto again = [this] { refresh(); };
    SummaryEngine& engine = SummaryEngine::shared();
    connect(&engine, &SummaryEngine::buildingChanged, this, again);
    connect(&engine, &SummaryEngine::stepChanged, this, again);
    connect(&engine, &SummaryEngine::failureChanged, this, again);
    SummaryState& state = SummaryState::shared();
    connect(&state, &SummaryState::phaseChanged, this, again);
    connect(&state, &SummaryState::taskChanged, this, again);
    Library& library = Library::shared();
    connect(&library, &Library::recordChanged, this, again);
    connect(&library, &Library::recordedChanged, this, again);
    connect(&library, &Library::recordedReset, this, again);
    connect(&library, &Library::transcriptRevisionChanged, this, again);
    connect(&library, &Library::demoRevisionChanged, this, again);
    connect(&AuthState::shared(), &AuthState::localOnlyChanged, this, again);
    connect(&SummaryEdits::shared(), &SummaryEdits::byItemChanged, this, again);
    // Tasks added by hand join the list.
    connect(&MeetingTasks::shared(), &MeetingTasks::entriesChanged, this, again);
    // A window with room again lifts the refusal.
    connect(&Limits::shared(), &Limits::serverChanged, this, [this] {
        if (PlanLimits::shared().allows(PlanLimits::Work::summary)) setLimitBlocked(false);
        refresh();
    });
    refresh();
}

void SummaryTab::setItemID(int id) {
    if (m_itemID == id) return;
    m_itemID = id;
    // The refusal was about that record's build, not this one's.
    m_limitBlocked = false;
    Q_EMIT itemChanged();
    refresh();
}

void SummaryTab::setLimitBlocked(bool blocked) {
    if (m_limitBlocked == blocked) return;
    m_limitBlocked = blocked;
    refresh();
}

QString SummaryTab::title() const {
    const std::optional<Item> item = Library::shared().item(m_itemID);
    return item ? item->title : QString();
}

bool SummaryTab::hasTranscript(int item) {
    return Library::shared().storedTurns(item).has_value();
}

SummaryTabRules::Situation SummaryTab::situation() const {
    const SummaryEngine& engine = SummaryEngine::shared();
    SummaryTabRules::Situation s;
    s.limitBlocked = m_limitBlocked;
    s.localOnly = AuthState::shared().localOnly();
    s.hasTranscript = hasTranscript();
    s.introduction = m_itemID == introductionID;
    s.engineBuildsThis = engine.building() == m_itemID;
    s.engineStep = engine.step();
    s.hasDetail = engine.detail(m_itemID).has_value();
    s.failure = engine.failureFor(m_itemID);
    s.simulated = SummaryState::shared().phase();
    return s;
}

void SummaryTab::refresh() {
    m_shown = SummaryTabRules::shown(situation());
    Q_EMIT changed();
}

bool SummaryTab::showsMain() const {
    if (m_shown.view == SummaryTabRules::View::sample) return true;
    const auto detail = SummaryEngine::shared().detail(m_itemID);
    return detail && (!detail->summaryText.isEmpty() || !detail->summary.isEmpty() || SummaryEdits::shared().has(m_itemID));
}

QString SummaryTab::original() const {
    if (m_shown.view == SummaryTabRules::View::sample) return SummaryData::mainText;
    return SummaryTabRules::mainText(SummaryEngine::shared().detail(m_itemID));
}

QStringList SummaryTab::keyPoints() const {
    const auto detail = SummaryEngine::shared().detail(m_itemID);
    return detail ? detail->keyPoints : QStringList();
}

QStringList SummaryTab::decisions() const {
    const auto detail = SummaryEngine::shared().detail(m_itemID);
    return detail ? detail->decisions : QStringList();
}

QVariantList SummaryTab::tasks() const {
    QVariantList rows;
    if (m_shown.view == SummaryTabRules::View::sample) {
        // The sample lists its three tasks only; one added here lives among the record's tasks.
        for (const SampleTask& task : SummaryData::tasks()) rows.append(taskRow(task.text, task.assignee, std::nullopt));
        return rows;
    }
    const auto detail = SummaryEngine::shared().detail(m_itemID);
    if (!detail) return rows;
    for (const SummaryTabRules::ShownTask& task : SummaryTabRules::serverTasks(*detail))
        rows.append(taskRow(task.text, task.assignee, task.due));
    for (const MeetingTasks::Entry& added : MeetingTasks::shared().added(m_itemID))
        rows.append(taskRow(added.text, added.assignee, std::nullopt));
    return rows;
}

int SummaryTab::editCount() const {
    return SummaryEdits::shared().count(m_itemID);
}

void SummaryTab::startBuild() {
    const std::optional<Item> item = Library::shared().item(m_itemID);
    if (!item) return;
    const double seconds = Playback::secondsIfKnown(item->duration).value_or(0);
    if (!PlanLimits::shared().allows(PlanLimits::Work::summary, int(std::lround(seconds / 60)))) {
        setLimitBlocked(true);
        return;
    }
    if (m_itemID == introductionID && !hasTranscript()) {
        SummaryState::shared().build();
        return;
    }
    SummaryEngine::shared().build(m_itemID, item->title, Library::shared().turns(m_itemID), seconds);
}

void SummaryTab::cancelBuild() {
    if (!m_shown.cancellable) return;
    SummaryState& state = SummaryState::shared();
    state.cancelTask();
    state.setPhase(SummaryPhase::notBuilt());
    if (const auto& tap = SummaryHooks::shared().tapSound) tap(SummaryHooks::pauseSound);
}

void SummaryTab::edit() {
    SummaryEdits::shared().begin(m_itemID, SummaryTabRules::mainText(SummaryEngine::shared().detail(m_itemID)));
}

std::optional<QString> SummaryTab::spokenTextOf(int item) {
    const SummaryEdits& edits = SummaryEdits::shared();
    return SummaryTabRules::spokenChoice(
        SummaryEngine::shared().spokenText(item), hasTranscript(item), item == introductionID,
        edits.has(item) ? std::optional<QString>(edits.text(item)) : std::nullopt);
}

void SummaryTab::copy() {
    const auto text = spokenText();
    if (!text) return TransientNotice::show(QStringLiteral("Саммари ещё не собрано - копировать нечего"));
    Clipboard::put(*text, QStringLiteral("Саммари скопировано"));
}

bool SummaryTab::readsAloud() {
    return bool(DetailHooks::shared().readSummaryAloud);
}

void SummaryTab::read() {
    const auto text = spokenText();
    if (!text) return TransientNotice::show(QStringLiteral("Саммари ещё не собрано - читать нечего"));
    if (const auto& readAloud = DetailHooks::shared().readSummaryAloud) readAloud(*text);
}

} // namespace sorvel::proto
