#pragma once

#include "SorvelMeetings/MeetingDetail.h"
#include "SorvelProto/Summary/SummaryPhase.h"

#include <QList>
#include <QString>
#include <optional>

namespace sorvel::proto::SummaryTabRules {

// What the summary tab shows.
enum class View { limit, account, building, failed, notBuilt, server, sample };

// Everything the choice depends on, read for the shown record at one redraw.
struct Situation {
    bool limitBlocked = false;
    bool localOnly = false;
    // The library stores turns for the record, however many.
    bool hasTranscript = false;
    // The built-in introduction record, the only one the sample and the simulated build serve.
    bool introduction = false;
    // The engine builds this record (not another), with its step text.
    bool engineBuildsThis = false;
    QString engineStep;
    bool hasDetail = false;
    // The engine's failure text for this record; empty when its failure, if any, is another's.
    QString failure;
    // The simulated build's phase.
    SummaryPhase simulated;
};

struct Shown {
    View view = View::notBuilt;
    QString step;
    // -1 when no figure is known.
    int progress = -1;
    QString failure;
    // "Отменить" stops something: only the simulated build can be stopped.
    bool cancellable = false;

    friend bool operator==(const Shown&, const Shown&) = default;
};

SummaryPhase phase(const Situation& situation);
Shown shown(const Situation& situation);
QString viewName(View view);

struct ShownTask {
    QString text;
    std::optional<QString> assignee;
    std::optional<QString> due;

    friend bool operator==(const ShownTask&, const ShownTask&) = default;
};

// The detail's tasks, else its action items.
QList<ShownTask> serverTasks(const meetings::MeetingDetail& detail);
// The text the editor starts from: the sample's without a detail, else the detail's main text.
QString mainText(const std::optional<meetings::MeetingDetail>& detail);

// The text to copy or read aloud; nothing means "not built yet" (the caller says so). The sample's
// texts serve the introduction record alone.
std::optional<QString> spokenChoice(const std::optional<QString>& spoken, bool hasTranscript, bool introduction,
                                    const std::optional<QString>& correction);

} // namespace sorvel::proto::SummaryTabRules
