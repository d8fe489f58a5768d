/*
 * Turns meeting data into what is shown, named or reported: file names, titles, transcript turns,
 * action items, the recording path and diagnostic words for errors. Saved transcript text is
 * parsed into turns, user-given names are applied to them, speakers are collected from them, and
 * the formatter writes the same block layout that the parser reads. The functions share no state
 * beyond patterns compiled on first use. The error functions reduce an exception to an optional
 * APIError first, then word it.
 */
#include "MeetingDetailPresentation.h"

#include "MeetingListLoadError.h"

#include "SorvelWhisper/WhisperTranscriptSanitizer.h"

#include <QRegularExpression>
#include <QSet>

namespace sorvel::meetings::MeetingDetailPresentation {

QString sanitizeFileName(const QString& text) {
    // A title from the server may hold any character: control and format characters become spaces
    // first, as in a note's name.
    static const QRegularExpression controls(QStringLiteral("[\\p{Cc}\\p{Cf}]"),
                                             QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = text;
    // Must come before the trim: a zero-width space at the edge is no white space for trimmed(),
    // but the blank that replaces it is, so it leaves no leading "-".
    name.replace(controls, QStringLiteral(" "));
    name = name.trimmed();
    name.replace(forbidden, QStringLiteral("-"));
    name.replace(blanks, QStringLiteral("-"));
    return name.isEmpty() ? QStringLiteral("meeting") : name;
}

// A detail that is present decides alone: when its title is empty the row's title is not tried,
// and the result is the untitled word.
QString title(const std::optional<MeetingDetail>& detail, const std::optional<MeetingListItem>& listItem) {
    QString text;
    if (detail)
        text = detail->title;
    else if (listItem)
        text = listItem->title;
    if (text.isEmpty() || text == u"Импорт") return MeetingDetail::untitled;
    return text;
}

namespace {

// Every character that ends a line: line feed, vertical tab, form feed, carriage return, NEL,
// line and paragraph separators.
const QRegularExpression& lineBreaks() {
    static const QRegularExpression breaks(QStringLiteral("[\\n\\x{000B}\\x{000C}\\r\\x{0085}\\x{2028}\\x{2029}]"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    return breaks;
}

// Built from the label and not the displayed name, so renaming a speaker leaves the id as it was.
// Equal label, start and text give equal ids.
QString turnID(const QString& speakerID, qint64 start, const QString& text) {
    return speakerID + QLatin1Char('-') + QString::number(start) + QLatin1Char('-') +
           QString::number(static_cast<qint64>(qHash(text)));
}

} // namespace

// Needs a first line such as "Анна · 62:05", which gives the label "Анна" and the start 62 * 60 +
// 5 = 3725. Turns keep the order of the blocks; nothing is sorted or merged.
std::vector<MeetingTranscriptTurn> parseSavedTranscript(const QString& transcript) {
    static const QRegularExpression blockBreak(QStringLiteral("\\n{2,}"), QRegularExpression::UseUnicodePropertiesOption);
    // Anchored at both ends with a lazy label, so only the last " · " before the time separates:
    // "A · B · 1:05" has the label "A · B". Minutes may have more than two digits, seconds have
    // exactly two.
    static const QRegularExpression header(QStringLiteral("^(.+?)\\s+·\\s+(\\d+):(\\d{2})$"),
                                           QRegularExpression::UseUnicodePropertiesOption);
    std::vector<MeetingTranscriptTurn> turns;
    for (const QString& rawBlock : transcript.split(blockBreak)) {
        const QString block = rawBlock.trimmed();
        if (block.isEmpty()) continue;
        QStringList lines = block.split(lineBreaks());
        const QString first = lines.takeFirst();
        const QString text = whisper::WhisperTranscriptSanitizer::sanitize(lines.join(QLatin1Char('\n')));
        if (text.isEmpty()) continue;
        const auto match = header.match(first);
        if (!match.hasMatch()) continue;
        const QString speaker = match.captured(1).trimmed();
        bool fits = false;
        qint64 minutes = match.captured(2).toLongLong(&fits);
        // A minute count too large for 64 bits counts as 0, so the turn keeps its text and its
        // seconds.
        if (!fits) minutes = 0;
        const qint64 start = minutes * 60 + match.captured(3).toLongLong();
        // The label serves as both speaker id and first display name, and the end equals the start
        // because the saved form holds one time per block.
        turns.push_back({turnID(speaker, start, text), speaker, speaker, start, start, text});
    }
    return turns;
}

// Changes the displayed name only; speakerID stays the key, so names can be applied again later. A
// label missing from the map keeps the name it has.
std::vector<MeetingTranscriptTurn> applySpeakerNames(std::vector<MeetingTranscriptTurn> turns,
                                                     const QMap<QString, QString>& names) {
    for (auto& turn : turns) {
        if (const auto it = names.constFind(turn.speakerID); it != names.constEnd()) turn.speaker = *it;
        // Recomputed for each turn, renamed or not, so the id follows the current text and start.
        turn.id = turnID(turn.speakerID, turn.start, turn.text);
    }
    return turns;
}

std::vector<MeetingTranscriptSpeaker> collectSpeakers(const std::vector<MeetingTranscriptTurn>& turns,
                                                      const QMap<QString, QString>& names) {
    std::vector<MeetingTranscriptSpeaker> speakers;
    QSet<QString> seen;
    for (const auto& turn : turns) {
        if (seen.contains(turn.speakerID)) continue;
        seen.insert(turn.speakerID);
        // Without a given name, the name comes from the label's first turn; later turns with
        // another name for that label don't change it.
        speakers.push_back({turn.speakerID, names.value(turn.speakerID, turn.speaker)});
    }
    return speakers;
}

// Writes the "<label> · M:SS" blocks that parseSavedTranscript reads, but with the displayed name
// in the label's place: after a rename, parsing the text yields the new name as speakerID. End
// times are not written.
QString formatTranscriptTurnsForMemory(const std::vector<MeetingTranscriptTurn>& turns) {
    QStringList blocks;
    for (const auto& turn : turns) {
        blocks.append(turn.speaker + QStringLiteral(" · ") + formatTimestamp(turn.start) + QLatin1Char('\n') +
                      whisper::WhisperTranscriptSanitizer::sanitize(turn.text));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

QString formatTimestamp(qint64 seconds) {
    // Without the clamp a negative value would leave a negative remainder, and -5 would read
    // "0:-5".
    const qint64 clamped = std::max<qint64>(0, seconds);
    return QString::number(clamped / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(clamped % 60, 2, 10, QLatin1Char('0'));
}

// Scans line by line and collects only after the heading: "Итоги", "Задачи", "- Позвонить",
// "Сроки" gives just "Позвонить", since "Сроки" counts as the next heading. Without such a heading
// the list is empty.
QStringList extractActionItems(const QString& summary) {
    static const QRegularExpression heading(QStringLiteral("^(action items|задачи)$"),
                                            QRegularExpression::CaseInsensitiveOption |
                                                QRegularExpression::UseUnicodePropertiesOption);
    // Case-sensitive, unlike the list's heading: a line of at most 41 characters that starts with
    // a capital and has no colon ends the list. Longer lines, and those starting in lower case or
    // with a bullet, are items.
    static const QRegularExpression nextHeading(QStringLiteral("^[А-ЯA-ZЁ][^:]{0,40}$"),
                                                QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression bullet(QStringLiteral("^[-•]\\s*"), QRegularExpression::UseUnicodePropertiesOption);
    QStringList items;
    if (summary.isEmpty()) return items;
    bool inside = false;
    for (const QString& raw : summary.split(lineBreaks())) {
        QString line = raw.trimmed();
        if (line.isEmpty()) {
            // Blank lines are skipped before the heading but end the list after it.
            if (inside) return items;
            continue;
        }
        // Tested before the next-heading pattern, which "Задачи" matches too; a repeated heading
        // therefore keeps the list open.
        if (heading.match(line).hasMatch()) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        if (nextHeading.match(line).hasMatch() && !line.startsWith(QLatin1Char('-'))) return items;
        items.append(line.remove(bullet));
    }
    return items;
}

// The order of the keys is the priority. A value that is not text, or is blank, doesn't end the
// search; the next key is tried.
std::optional<QString> recordingPath(const std::optional<MeetingDetail>& detail) {
    if (!detail) return std::nullopt;
    for (const char* key : {"recordingPath", "recording_path", "localRecordingPath", "local_recording_path"}) {
        const auto it = detail->metadata.find(QString::fromLatin1(key));
        if (it == detail->metadata.end()) continue;
        const auto* text = std::get_if<QString>(&it->second.value());
        if (text && !text->trimmed().isEmpty()) return text->trimmed();
    }
    return std::nullopt;
}

} // namespace sorvel::meetings::MeetingDetailPresentation

namespace sorvel::meetings {

namespace {

// An exception_ptr can be inspected only by rethrowing it, so the error must not be null. A list
// failure that carries no APIError ends in nullopt, like any other type.
std::optional<api::APIError> apiErrorOf(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const api::APIError& apiError) {
        return apiError;
    } catch (const MeetingListLoadFailure& failure) {
        if (const auto* apiError = failure.error().apiError()) return *apiError;
    } catch (...) {
    }
    return std::nullopt;
}

QString caseName(api::APIError::Case kind) {
    using Case = api::APIError::Case;
    switch (kind) {
    case Case::httpStatus: return QStringLiteral("http_status");
    case Case::decoding: return QStringLiteral("decoding");
    case Case::transport: return QStringLiteral("transport");
    case Case::invalidResponse: return QStringLiteral("invalid_response");
    case Case::missingAccessToken: return QStringLiteral("missing_access_token");
    case Case::refreshFailed: return QStringLiteral("refresh_failed");
    case Case::unauthorized: return QStringLiteral("unauthorized");
    }
    // Reached only by a value outside the listed cases.
    return QStringLiteral("unexpected");
}

} // namespace

QString meetingListErrorKind(std::exception_ptr error) {
    const auto apiError = apiErrorOf(error);
    return apiError ? caseName(apiError->kind()) : QStringLiteral("unexpected");
}

// Differs from the kind only for an HTTP status, where the number replaces the general word;
// otherwise both functions give the same word.
QString meetingListErrorCode(std::exception_ptr error) {
    const auto apiError = apiErrorOf(error);
    if (!apiError) return QStringLiteral("unexpected");
    if (apiError->kind() == api::APIError::Case::httpStatus)
        return QStringLiteral("http_") + QString::number(apiError->statusCode());
    return caseName(apiError->kind());
}

} // namespace sorvel::meetings
