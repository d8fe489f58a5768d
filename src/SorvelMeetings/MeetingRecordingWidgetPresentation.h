#pragma once

#include "MeetingRecordingFeature.h"

#include <QDateTime>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace sorvel::meetings {

// What a widget button does when pressed.
class MeetingRecordingWidgetPrimaryAction {
public:
    enum class Kind { none, prepareRuntime, start, stop, pause, resume, retryTranscription };

    // A busy step named without anything to press.
    static MeetingRecordingWidgetPrimaryAction none(QString title) { return {Kind::none, std::move(title)}; }
    static MeetingRecordingWidgetPrimaryAction of(Kind kind) { return {kind, {}}; }

    [[nodiscard]] Kind kind() const { return m_kind; }
    [[nodiscard]] QString title() const;
    [[nodiscard]] QString accessibilityLabel() const;
    [[nodiscard]] bool isEnabled() const { return m_kind != Kind::none; }
    // The store action a press sends; nothing for none.
    [[nodiscard]] std::optional<MeetingRecordingFeature::Action> action() const;

    friend bool operator==(const MeetingRecordingWidgetPrimaryAction&, const MeetingRecordingWidgetPrimaryAction&) = default;

private:
    MeetingRecordingWidgetPrimaryAction(Kind kind, QString title)
        : m_kind(kind)
        , m_noneTitle(std::move(title)) {}
    Kind m_kind;
    QString m_noneTitle;
};

// One button of the recording strip, as the design system's strip reads it.
struct MeetingRecordingStripButton {
    enum class Tone { accent, ink, secondary };
    // An icon name, or empty for the stop square.
    QString icon;
    Tone tone = Tone::accent;
    bool isEnabled = false;
    bool isBusy = false;
    bool isActive = false;
    QString accessibilityLabel;

    [[nodiscard]] bool isStopSquare() const { return icon.isEmpty(); }
    // {glyph, icon, tone, isEnabled, isBusy, isActive, accessibilityLabel}.
    [[nodiscard]] QVariantMap toVariant() const;
    friend bool operator==(const MeetingRecordingStripButton&, const MeetingRecordingStripButton&) = default;
};

// Everything the floating widget shows for a state at a moment; every text is decided here.
struct MeetingRecordingWidgetPresentation {
    QString title;
    QString subtitle;
    QString timerText;
    QString timerAccessibilityLabel;
    QString accessibilityLabel;
    MeetingRecordingStripButton mainButton;
    std::optional<MeetingRecordingStripButton> pauseButton;
    MeetingRecordingWidgetPrimaryAction mainAction = MeetingRecordingWidgetPrimaryAction::none({});
    std::optional<MeetingRecordingWidgetPrimaryAction> pauseAction;

    static MeetingRecordingWidgetPresentation make(const MeetingRecordingFeature::State& state, const QDateTime& now);
    // MM:SS under an hour, H:MM:SS from an hour on; negative as 0.
    static QString formatElapsedSeconds(qint64 seconds);
    static qint64 elapsedSeconds(const MeetingRecordingFeature::State& state, const QDateTime& now);

    friend bool operator==(const MeetingRecordingWidgetPresentation&, const MeetingRecordingWidgetPresentation&) = default;
};

} // namespace sorvel::meetings
