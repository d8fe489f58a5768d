/*
 * Pure functions that derive what the tabs show from a list store state that may be null. The
 * transcript is parsed anew on each call and nothing is cached, so results depend only on the
 * arguments. Turns and speakers come from the same saved text and the same chosen names, which
 * keeps their labels in step.
 */
#include "MeetingDetailTabsRules.h"

#include "MeetingsShellRules.h"

#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace sorvel::meetings::MeetingDetailTabsRules {

namespace {

// Gives an empty string both without a state and before a detail is loaded, so the parsing callers
// need no check of their own.
QString savedTranscript(const State* state) {
    return state && state->detail ? state->detail->transcript : QString();
}

QMap<QString, QString> chosenNames(const State* state) {
    return state ? state->speakerNames : QMap<QString, QString>();
}

} // namespace

QString tabTitle(MeetingDetailTab tab) {
    switch (tab) {
    case MeetingDetailTab::transcript: return QStringLiteral("Транскрипт");
    case MeetingDetailTab::summary: return QStringLiteral("Резюме");
    case MeetingDetailTab::tasks: return QStringLiteral("Задачи");
    }
    // Reached only by a value outside the enumerators; leaving out a default lets compilers warn
    // when a tab is added without a title.
    return {};
}

MeetingDetailTab detailTab(const State* state) {
    return state ? state->detailTab : MeetingDetailTab::transcript;
}

// Joins all digits of the label into one number: "Speaker 1" gives 1 % 2 + 1 = 2, "Speaker 2"
// gives 1, and "S1-02" reads as 102 and gives 1.
int speakerToneIndex(const QString& speakerID) {
    if (speakerID == QStringLiteral("Вы") || speakerID == QLatin1String("Microphone")) return 0;
    if (speakerID == QStringLiteral("Не определён")) return 3;
    QString digits;
    bool asciiOnly = true;
    // Walks code points, not UTF-16 units, so a digit outside the basic plane is seen whole and
    // marks the label as not ASCII.
    for (const char32_t code : speakerID.toUcs4()) {
        if (!QChar::isNumber(code)) continue;
        if (code < U'0' || code > U'9') asciiOnly = false;
        digits += QString::fromUcs4(&code, 1);
    }
    if (digits.isEmpty() || !asciiOnly) return 1;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    // A digit run too long for 64 bits fails to convert and takes the same tone as a label without
    // a number.
    if (!ok) return 1;
    return int(number % 2) + 1;
}

QString playerTimestamp(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return MeetingDetailPresentation::formatTimestamp(0);
    // The limit rounds up to 2^63 as a double, so equality must be refused too; casting that value
    // to qint64 would be undefined. A normal 65.9 passes on as 65.
    if (seconds >= double(std::numeric_limits<qint64>::max())) return MeetingDetailPresentation::formatTimestamp(0);
    return MeetingDetailPresentation::formatTimestamp(qint64(seconds));
}

QString speakerInitial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
    // A character outside the basic plane takes two UTF-16 units; cutting after one would leave
    // half a surrogate pair.
    const int length = trimmed.front().isHighSurrogate() && trimmed.size() > 1 ? 2 : 1;
    return trimmed.left(length).toUpper();
}

std::vector<MeetingTranscriptTurn> detailTurns(const State* state) {
    return MeetingDetailPresentation::applySpeakerNames(
        MeetingDetailPresentation::parseSavedTranscript(savedTranscript(state)), chosenNames(state));
}

std::vector<MeetingTranscriptSpeaker> detailSpeakers(const State* state) {
    return MeetingDetailPresentation::collectSpeakers(
        MeetingDetailPresentation::parseSavedTranscript(savedTranscript(state)), chosenNames(state));
}

// Turns must be in ascending start order, as the loop stops at the first later one. With starts 0,
// 10 and 20, position 9.8 picks the turn at 10 (10 is within 10.05), while 9.7 still picks the one
// at 0.
std::optional<QString> activeTurnID(const std::vector<MeetingTranscriptTurn>& turns, double currentTime) {
    std::optional<QString> active;
    for (const MeetingTranscriptTurn& turn : turns) {
        if (double(turn.start) > currentTime + 0.25) break;
        active = turn.id;
    }
    return active;
}

std::optional<qint64> firstTurnStart(const std::vector<MeetingTranscriptTurn>& turns, const QString& speakerID) {
    for (const MeetingTranscriptTurn& turn : turns) {
        // Compares the ID and not the displayed name, which two speakers could share.
        if (turn.speakerID == speakerID) return turn.start;
    }
    return std::nullopt;
}

QStringList knownSpeakerNames(const std::vector<MeetingTranscriptSpeaker>& speakers, const QStringList& remembered) {
    QSet<QString> shown;
    for (const MeetingTranscriptSpeaker& speaker : speakers) shown.insert(speaker.name);
    QStringList offered;
    for (const QString& name : remembered) {
        if (!shown.contains(name)) offered.append(name);
    }
    return offered;
}

QStringList taskLines(const State* state) {
    QStringList lines;
    if (state && state->detail) {
        for (const MeetingImportSummaryActionItem& item : state->detail->actionItems) lines.append(item.text);
    }
    // A loaded detail with an empty action list counts as having none, so the summary text is
    // still searched.
    if (!lines.isEmpty()) return lines;
    return MeetingDetailPresentation::extractActionItems(MeetingsShellRules::detailSummaryText(state));
}

QString transcriptFallbackText(const State* state) {
    const QString text = whisper::WhisperTranscriptSanitizer::sanitize(savedTranscript(state));
    // Emptiness is judged after sanitizing, so a transcript of which nothing remains also gets the
    // placeholder.
    return text.isEmpty() ? QStringLiteral("Транскрипт пустой.") : text;
}

QString summaryPanelText(const State* state) {
    const QString text = MeetingsShellRules::detailSummaryText(state);
    return text.isEmpty() ? QStringLiteral("Резюме пока не найдено.") : text;
}

} // namespace sorvel::meetings::MeetingDetailTabsRules
