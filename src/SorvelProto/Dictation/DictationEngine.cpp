#include "SorvelProto/Dictation/DictationEngine.h"

#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/Library/Graphemes.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <chrono>

namespace sorvel::proto {

DictationEngine& DictationEngine::shared() {
    // Lives as long as the application.
    static DictationEngine* engine = new DictationEngine;
    return *engine;
}

DictationEngine::DictationEngine()
    : m_transcriber(std::make_unique<whisper::WhisperLocalTranscriber>(
          whisper::WhisperRuntimeConfiguration::approvedBatch(false),
          whisper::WhisperModelDownloader::live(
              mirror::ModelMirrorDownloader::live(std::chrono::seconds(12))))) {}

QString DictationEngine::shortMessage(std::exception_ptr error) {
    using whisper::DictationError;
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const whisper::DictationNoSpeechError&) {
        return QStringLiteral("Не расслышал");
    } catch (const whisper::DictationSignalError&) {
        return QStringLiteral("Сбой распознавания");
    } catch (const DictationError& e) {
        switch (e.kind()) {
        case DictationError::Case::microphoneDenied:
            return QStringLiteral("Нет доступа к микрофону");
        case DictationError::Case::microphoneBusy:
            return QStringLiteral("Микрофон занят записью");
        case DictationError::Case::alreadyRunning:
            return QStringLiteral("Диктовка уже идёт");
        case DictationError::Case::notRecording:
            return QStringLiteral("Диктовка не начиналась");
        case DictationError::Case::noSpeech:
            return QStringLiteral("Не расслышал");
        case DictationError::Case::failed:
            return QStringLiteral("Сбой распознавания");
        }
    } catch (const SorvelError& e) {
        if (const QString own = e.userText(); !own.isEmpty()) {
            const QList<qsizetype> marks = Graphemes::boundaries(own);
            return own.left(marks[std::min<qsizetype>(90, marks.size() - 1)]);
        }
        description = e.traceText();
    } catch (const std::exception& e) {
        description = QString::fromUtf8(e.what());
    } catch (...) {
    }
    const QString text = description.toLower();
    const auto has = [&](const char* word) { return text.contains(QLatin1String(word)); };
    if (has("memory") || has("resource")) return QStringLiteral("Не хватило памяти на такую длинную запись");
    if (has("cancel")) return QStringLiteral("Разбор отменён");
    if (has("load") || has("model")) return QStringLiteral("Модель распознавания не загрузилась");
    if (has("audio") || has("file")) return QStringLiteral("Не смог прочитать звук этого файла");
    return QStringLiteral("Сбой распознавания - подробности в журнале");
}

} // namespace sorvel::proto
