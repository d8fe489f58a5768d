#pragma once

#include "SorvelMeetings/MeetingRecordingFeature.h"
#include "Platform/Desktop/PrivacySettingsOpener.h"

#include <QString>
#include <optional>
#include <vector>

// What the record region shows, from the recording store's state; a null state is a shell
// without a recording store. The views draw these and send what they give.
namespace sorvel::meetings::MeetingRecordRegionRules {

using RecordingState = MeetingRecordingFeature::State;
using Pane = platform::PrivacySettingsOpener::Pane;

// How a source is drawn: kind "glyph" (a design-system icon), "symbol" (a system symbol) or
// "application" (name is the application's identifier).
struct SourceIcon {
    QString kind;
    QString name;
    friend bool operator==(const SourceIcon&, const SourceIcon&) = default;
};

bool canEditRecordingSetup(const RecordingState* state);
recorder::RecordingAudioSources recordingAudioSources(const RecordingState* state);
// The name of the first listed application with that identifier.
std::optional<QString> applicationName(const RecordingState* state, const QString& bundleIdentifier);

SourceIcon selectedSourceIcon(const RecordingState* state);
QString selectedSourceTitle(const RecordingState* state);
QString audioSourceHint(const RecordingState* state);

struct MicrophoneSwitch {
    bool isOn = true;
    bool enabled = false;
    double opacity = 1;
    QString tooltip;
    QString stateLine;
    friend bool operator==(const MicrophoneSwitch&, const MicrophoneSwitch&) = default;
};
MicrophoneSwitch microphoneSwitch(const RecordingState* state);
// The sources a write of the switch sends; nothing when it would leave nothing to record.
std::optional<recorder::RecordingAudioSources> microphoneWrite(const RecordingState* state, bool on);

bool showsRefreshButton(const RecordingState* state);
// The screen-capture callout of the card and of the picker. An empty list is read as a missing
// grant only where the system has such a grant to give.
bool showsCardCallout(const RecordingState* state, bool privacySettingsAvailable);
bool showsPickerCallout(const RecordingState* state, bool privacySettingsAvailable);

struct PickerTile {
    QString title;
    SourceIcon icon;
    bool isSelected = false;
    // "everything", "none" or "application"
    QString choice;
    QString bundleIdentifier;
    friend bool operator==(const PickerTile&, const PickerTile&) = default;
};
// "Весь звук" and "Без звука".
std::vector<PickerTile> fixedTiles(const RecordingState* state);
// The listed applications that play sound (or do not), in the store's order.
std::vector<PickerTile> applicationTiles(const RecordingState* state, bool usesAudio);
bool showsPickerLoading(const RecordingState* state);
// What a tile's choice sends.
recorder::RecordingAudioSources choiceSources(const RecordingState* state, const PickerTile& tile);

struct ErrorAction {
    QString title;
    Pane pane = Pane::microphone;
    friend bool operator==(const ErrorAction&, const ErrorAction&) = default;
};
// The buttons to the privacy panes a recorder error calls for; none where there are no panes.
std::vector<ErrorAction> recorderPermissionActions(const MeetingRecordingError& error, bool privacySettingsAvailable);

struct RecordingCard {
    QString buttonIcon;
    // A colour of the palette: "ink", "accent" or "accent2".
    QString buttonColor;
    bool canUseButton = false;
    bool looksAvailable = false;
    QString title;
    QString message;
    bool showsDiarization = false;
    std::optional<double> diarizationFraction;
    QString diarizationCaption;
    std::optional<QString> errorMessage;
    std::vector<ErrorAction> errorActions;
    bool canRetryTranscription = false;
    friend bool operator==(const RecordingCard&, const RecordingCard&) = default;
};
RecordingCard recordingCard(const RecordingState* state, bool privacySettingsAvailable);
// What a press of the main button sends.
std::optional<MeetingRecordingFeature::Action> toggleRecording(const RecordingState* state);

struct RuntimeCard {
    QString iconName;
    QString iconColor;
    QString title;
    QString message;
    bool showsProgress = false;
    std::optional<double> progressFraction;
    bool showsPrepareButton = false;
    QString prepareLabel;
    bool prepareEnabled = false;
    friend bool operator==(const RuntimeCard&, const RuntimeCard&) = default;
};
RuntimeCard runtimeCard(const RecordingState* state);

// A fraction as a whole percent, half away from zero: within 0…1 for the model, as it is for
// the speaker step (whose store keeps it in range).
QString runtimeProgressPercent(double fraction);
QString diarizationProgressPercent(std::optional<double> fraction);

} // namespace sorvel::meetings::MeetingRecordRegionRules
