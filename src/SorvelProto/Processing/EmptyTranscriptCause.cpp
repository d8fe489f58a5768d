#include "EmptyTranscriptCause.h"

#include "Transcription/BatchTranscriptionRuntimeFailure.h"
#include "SorvelWhisper/TranscriptionSupervisionError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperFilteredTranscript.h"

#include <algorithm>

namespace sorvel::proto {
namespace {

using Kind = whisper::WhisperDroppedSegment::Reason::Kind;

template <typename Segments>
EmptyTranscriptCause causeOf(std::optional<ProcessingFailure> failure, bool emptiedByFilter,
                             const Segments& dropped) {
    if (failure == ProcessingFailure::cancelled) return EmptyTranscriptCause::stopped;
    if (failure && !emptiedByFilter) return EmptyTranscriptCause::failed;
    if (dropped.empty()) return EmptyTranscriptCause::noSpeech;
    const auto has = [&](auto test) { return std::any_of(dropped.begin(), dropped.end(), test); };
    if (has([](const auto& segment) { return segment.reason.kind == Kind::noText; }))
        return EmptyTranscriptCause::notRecognised;
    if (has([](const auto& segment) { return segment.reason.kind != Kind::silence; }))
        return EmptyTranscriptCause::allInvented;
    return EmptyTranscriptCause::noSpeech;
}

} // namespace

EmptyTranscriptCause EmptyTranscriptCauses::of(std::optional<ProcessingFailure> failure, bool emptiedByFilter,
                                               const std::vector<whisper::WhisperDroppedSegment>& dropped) {
    return causeOf(failure, emptiedByFilter, dropped);
}

EmptyTranscriptCause EmptyTranscriptCauses::of(std::optional<ProcessingFailure> failure, bool emptiedByFilter,
                                               const QList<whisper::WhisperDroppedSegment>& dropped) {
    return causeOf(failure, emptiedByFilter, dropped);
}

QString EmptyTranscriptCauses::heading(EmptyTranscriptCause cause) {
    switch (cause) {
    case EmptyTranscriptCause::failed:
        return QStringLiteral("РАСШИФРОВКА НЕ УДАЛАСЬ");
    case EmptyTranscriptCause::stopped:
        return QStringLiteral("РАЗБОР ОСТАНОВЛЕН");
    case EmptyTranscriptCause::notRecognised:
        return QStringLiteral("ТЕКСТ НЕ РАСПОЗНАН");
    case EmptyTranscriptCause::allInvented:
        return QStringLiteral("РЕЧИ НЕ ОСТАЛОСЬ");
    case EmptyTranscriptCause::noSpeech:
        break;
    }
    return QStringLiteral("РЕЧИ НЕ НАШЛОСЬ");
}

QString EmptyTranscriptCauses::symbol(EmptyTranscriptCause cause) {
    switch (cause) {
    case EmptyTranscriptCause::failed:
        return QStringLiteral("exclamationmark.triangle");
    case EmptyTranscriptCause::stopped:
        return QStringLiteral("stop.circle");
    case EmptyTranscriptCause::notRecognised:
        return QStringLiteral("waveform.badge.exclamationmark");
    case EmptyTranscriptCause::allInvented:
        return QStringLiteral("scissors");
    case EmptyTranscriptCause::noSpeech:
        break;
    }
    return QStringLiteral("waveform.slash");
}

QString EmptyTranscriptCauses::explanation(EmptyTranscriptCause cause) {
    switch (cause) {
    case EmptyTranscriptCause::failed:
        return QStringLiteral("Разбор не дошёл до конца, текста нет. Запись и её аудио на месте - попробуй "
                              "«Расшифровать заново».");
    case EmptyTranscriptCause::stopped:
        return QStringLiteral("Разбор остановили до конца, расшифровки нет. Запись и её аудио на месте - "
                              "«Расшифровать заново» в меню записи.");
    case EmptyTranscriptCause::notRecognised:
        return QStringLiteral("В записи звучит голос, но модель не разобрала слов. Эти места ниже - их можно "
                              "послушать. Запись и аудио на месте.");
    case EmptyTranscriptCause::allInvented:
        return QStringLiteral("Модель распознала только то, что оказалось выдумкой, - всё это убрано ниже. "
                              "Попробуй «Расшифровать заново»: иногда со второго раза выходит лучше.");
    case EmptyTranscriptCause::noSpeech:
        break;
    }
    return QStringLiteral("В записи не нашлось речи: тишина, музыка или слишком тихий звук. Расшифровывать "
                          "нечего - но запись и её аудио на месте.");
}

QString EmptyTranscriptCauses::failureText(EmptyTranscriptCause cause) {
    switch (cause) {
    case EmptyTranscriptCause::failed:
        return QStringLiteral("Не удалось расшифровать запись. Запись сохранена - попробуй ещё раз.");
    case EmptyTranscriptCause::stopped:
        return QStringLiteral("Разбор остановлен · запись сохранена, расшифровки нет");
    case EmptyTranscriptCause::notRecognised:
        return QStringLiteral("Модель не разобрала слов в записи - эти места можно послушать");
    case EmptyTranscriptCause::allInvented:
        return QStringLiteral("Модель выдала только выдумки - они убраны, список в записи");
    case EmptyTranscriptCause::noSpeech:
        break;
    }
    return QStringLiteral("Речи в записи не нашлось. Аудиофайл сохранён для повторной проверки.");
}

QString journalCounts(const whisper::WhisperFilteredTranscript& filtered) {
    const auto count = [&](Kind kind) {
        return std::count_if(filtered.dropped.begin(), filtered.dropped.end(),
                             [kind](const whisper::WhisperDroppedSegment& segment) { return segment.reason.kind == kind; });
    };
    return QStringLiteral("kept=%1 silence=%2 repetition=%3 filler=%4 low_confidence=%5 gibberish=%6 no_text=%7 "
                          "no_text_silent=%8 punctuation=%9")
        .arg(filtered.result.segments.size())
        .arg(count(Kind::silence))
        .arg(count(Kind::repetition))
        .arg(count(Kind::knownFiller))
        .arg(count(Kind::lowConfidence))
        .arg(count(Kind::gibberish))
        .arg(count(Kind::noText))
        .arg(filtered.silentEmptySpans)
        .arg(filtered.punctuationOnly);
}

std::optional<QString> ProcessingFailures::journalCode(std::exception_ptr error) {
    using whisper::BatchTranscriptionFailureCode;
    const QString chunkLost = QStringLiteral("chunk_lost");
    try {
        std::rethrow_exception(error);
    } catch (const whisper::TranscriptionSupervisionError& e) {
        if (e.kind() == whisper::TranscriptionSupervisionError::Case::workerFailed &&
            e.failureCode() == BatchTranscriptionFailureCode::chunkLost)
            return chunkLost;
    } catch (const BatchTranscriptionRuntimeFailure& e) {
        if (e.kind() == BatchTranscriptionRuntimeFailure::Case::workerFailed &&
            e.failureCode() == BatchTranscriptionFailureCode::chunkLost)
            return chunkLost;
    } catch (const whisper::WhisperError& e) {
        if (e.kind() == whisper::WhisperError::Case::chunkLost) return chunkLost;
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace sorvel::proto
