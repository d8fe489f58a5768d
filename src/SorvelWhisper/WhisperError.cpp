/*
 * Turns a WhisperError into text for two audiences: errorDescription chooses the Russian message
 * by case, and traceText joins the case name with the payloads for logs. Both only read what the
 * factories in the header stored. A new case needs a branch in errorDescription and a name at the
 * matching place in caseName's table.
 */
#include "WhisperError.h"

namespace sorvel::whisper {
namespace {

// Held once because two cases show it. It is a narrow literal, hence the fromUtf8 where it is
// returned.
const char* const verificationText = "Скачанная модель распознавания речи не прошла проверку. Открой "
                                     "«Настройки» → «Транскрибация» и скачай её заново.";

} // namespace

QString WhisperError::errorDescription() const {
    // There is no default label, so a compiler that checks enum switches can point out a case
    // added without a text.
    switch (m_case) {
    case Case::runtimeUnavailable:
        return QStringLiteral("Распознавание речи на этом компьютере пока не готово. Открой «Настройки» → "
                              "«Транскрибация» и дождись, пока модель будет готова.");
    case Case::modelMissing:
        return QStringLiteral(
            "Модель распознавания речи ещё не скачана. Открой «Настройки» → «Транскрибация» и скачай её.");
    case Case::modelInvalid:
        return QStringLiteral(
            "Файлы модели распознавания речи повреждены. Открой «Настройки» → «Транскрибация» и "
            "скачай модель заново.");
    case Case::modelUnsupportedOnDevice:
        // The device name stored in m_detail goes between the brackets; an empty one leaves them
        // bare.
        return QStringLiteral("Модель распознавания речи не работает на этом компьютере (") + m_detail +
               QStringLiteral("). Напиши нам — подберём подходящую.");
    case Case::modelDownloadFailed:
        return QStringLiteral(
            "Не удалось скачать модель распознавания речи. Проверь соединение и попробуй ещё раз в "
            "«Настройках» → «Транскрибация».");
    // A failed check of the model and one of its archive leave the user the same remedy, so they
    // share a text. The trace still tells them apart by case name.
    case Case::modelVerificationFailed:
    case Case::modelArchiveVerificationFailed:
        return QString::fromUtf8(verificationText);
    case Case::modelManifestInvalid:
        return QStringLiteral(
            "Сервер прислал некорректное описание модели распознавания речи. Попробуй повторить "
            "скачивание чуть позже.");
    case Case::modelMirrorPlatformUnavailable:
        return QStringLiteral(
            "Модель распознавания речи сейчас недоступна для скачивания. Попробуй чуть позже.");
    case Case::modelLoadFailed:
        return QStringLiteral(
            "Не удалось запустить модель распознавания речи. Перезапусти SORVEL и попробуй ещё раз.");
    case Case::transcriptionFailed:
        return QStringLiteral("Не удалось расшифровать запись. Попробуй ещё раз.");
    case Case::unsupportedAudio:
        return QStringLiteral(
            "Этот аудиофайл не удалось открыть — формат не поддерживается или файл недоступен.");
    case Case::runtimeBusy:
        // Each listed activity returns its own text. The break is reached only by a value without
        // a label here, which then gets the empty string at the end.
        switch (m_activity) {
        case WhisperRuntimeActivity::liveCaptions:
            return QStringLiteral(
                "Сначала останови живые субтитры — две модели распознавания одновременно не запускаются.");
        case WhisperRuntimeActivity::batchTranscription:
            return QStringLiteral("Сейчас разбирается другая запись. Дождись её завершения и повтори.");
        case WhisperRuntimeActivity::inProcess:
            return QStringLiteral("Модель распознавания сейчас занята. Дождись завершения текущей операции.");
        }
        break;
    case Case::chunkLost:
        return QStringLiteral("Часть записи не расшифровалась. Запись сохранена — попробуй ещё раз.");
    case Case::cancelled:
        return QStringLiteral("Расшифровка отменена.");
    }
    return {};
}

// The table is indexed by the enum's numeric value, so its order must match Case exactly:
// modelArchiveVerificationFailed is 8 and stands ninth. A case inserted in the enum alone would
// shift the later names and make the last one read past the end.
QString WhisperError::caseName() const {
    static const char* const names[] = {"runtimeUnavailable",
                                        "modelMissing",
                                        "modelInvalid",
                                        "modelUnsupportedOnDevice",
                                        "modelDownloadFailed",
                                        "modelVerificationFailed",
                                        "modelManifestInvalid",
                                        "modelMirrorPlatformUnavailable",
                                        "modelArchiveVerificationFailed",
                                        "modelLoadFailed",
                                        "transcriptionFailed",
                                        "unsupportedAudio",
                                        "runtimeBusy",
                                        "chunkLost",
                                        "cancelled"};
    return QLatin1String(names[static_cast<int>(m_case)]);
}

// The parts come as model, detail, reason, with empty ones skipped. modelMissing with model "base"
// and path "/m/base" gives "modelMissing: base, /m/base", while chunkLost gives just its name,
// without a colon.
QString WhisperError::traceText() const {
    QStringList parts;
    for (const QString& part : {m_model, m_detail, m_reason})
        if (!part.isEmpty()) parts << part;
    // Other cases carry the default activity, which would be misleading in a log.
    if (m_case == Case::runtimeBusy) parts << toText(m_activity);
    return parts.isEmpty() ? caseName()
                           : caseName() + QStringLiteral(": ") + parts.join(QStringLiteral(", "));
}

} // namespace sorvel::whisper
