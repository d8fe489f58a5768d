#include "MeetingDetailTabsRules.h"

#include "MeetingsShellRules.h"

#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <limits>

namespace sorvel::meetings::MeetingDetailTabsRules {

namespace {

QString savedTranscript(const State* state) {
    return state && state->detail ? state->detail->transcript : QString();
}

QMap<QString, QString> chosenNames(const State* state) {
    return state ? state->speakerNames : QMap<QString, QString>();
}

// "## Задачи", "Action items:" and the like, reduced to their words.
QString headingWords(const QString& line) {
    QString words = line.trimmed();
    while (words.startsWith(u'#')) words.remove(0, 1);
    words = words.trimmed();
    while (words.endsWith(u':')) words.chop(1);
    return words.trimmed().toLower();
}

bool isHeadingLike(const QString& line) {
    const QString trimmed = line.trimmed();
    return trimmed.startsWith(u'#') || trimmed.endsWith(u':');
}

QString withoutBullet(const QString& line) {
    static const QRegularExpression bullet(QStringLiteral("^\\s*(?:[-*•–—]|\\d+[.)])\\s*"));
    QString text = line;
    text.remove(bullet);
    return text.trimmed();
}

} // namespace

QString tabTitle(MeetingDetailTab tab) {
    switch (tab) {
    case MeetingDetailTab::transcript: return QStringLiteral("Транскрипт");
    case MeetingDetailTab::summary: return QStringLiteral("Резюме");
    case MeetingDetailTab::tasks: return QStringLiteral("Задачи");
    }
    return {};
}

MeetingDetailTab detailTab(const State* state) {
    return state ? state->detailTab : MeetingDetailTab::transcript;
}

int speakerToneIndex(const QString& speakerID) {
    if (speakerID == QStringLiteral("Вы") || speakerID == QLatin1String("Microphone")) return 0;
    if (speakerID == QStringLiteral("Не определён")) return 3;
    QString digits;
    bool asciiOnly = true;
    for (const char32_t code : speakerID.toUcs4()) {
        if (!QChar::isNumber(code)) continue;
        if (code < U'0' || code > U'9') asciiOnly = false;
        digits += QString::fromUcs4(&code, 1);
    }
    if (digits.isEmpty() || !asciiOnly) return 1;
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    if (!ok) return 1;
    return int(number % 2) + 1;
}

QString formatTimestamp(qint64 seconds) {
    const qint64 whole = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString playerTimestamp(double seconds) {
    if (!std::isfinite(seconds) || seconds <= 0) return formatTimestamp(0);
    if (seconds >= double(std::numeric_limits<qint64>::max())) return formatTimestamp(0);
    return formatTimestamp(qint64(seconds));
}

QString speakerInitial(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return QStringLiteral("?");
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

QStringList extractActionItems(const QString& summary) {
    QStringList items;
    bool inSection = false;
    for (const QString& line : summary.split(u'\n')) {
        const QString words = headingWords(line);
        if (words == QStringLiteral("задачи") || words == QLatin1String("action items")) {
            inSection = true;
            continue;
        }
        if (!inSection) continue;
        if (line.trimmed().isEmpty() || isHeadingLike(line)) {
            inSection = false;
            continue;
        }
        const QString item = withoutBullet(line);
        if (!item.isEmpty()) items.append(item);
    }
    return items;
}

QStringList taskLines(const State* state) {
    QStringList lines;
    if (state && state->detail) {
        for (const MeetingImportSummaryActionItem& item : state->detail->actionItems) lines.append(item.text);
    }
    if (!lines.isEmpty()) return lines;
    return extractActionItems(MeetingsShellRules::detailSummaryText(state));
}

QString transcriptFallbackText(const State* state) {
    const QString text = whisper::WhisperTranscriptSanitizer::sanitize(savedTranscript(state));
    return text.isEmpty() ? QStringLiteral("Транскрипт пустой.") : text;
}

QString summaryPanelText(const State* state) {
    const QString text = MeetingsShellRules::detailSummaryText(state);
    return text.isEmpty() ? QStringLiteral("Резюме пока не найдено.") : text;
}

} // namespace sorvel::meetings::MeetingDetailTabsRules
