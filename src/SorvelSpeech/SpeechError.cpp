/*
 * Turns the error case into the Russian sentence for the reader; the two failure cases append the
 * stored reason, while modelMissing leaves its path out of the text.
 */
#include "SpeechError.h"

namespace sorvel::speech {

QString SpeechError::userText() const {
    switch (m_case) {
    case Case::modelMissing:
        return QStringLiteral("Голосовая модель ещё не скачана. Включи озвучку и дождись загрузки.");
    case Case::preparationFailed: return QStringLiteral("Не удалось подготовить голосовую модель. ") + m_detail;
    case Case::synthesisFailed: return QStringLiteral("Не удалось озвучить ответ. ") + m_detail;
    case Case::nothingToSpeak: return QStringLiteral("В ответе нет текста, который можно прочитать вслух.");
    }
    // Reached only if m_case holds a value outside the enum.
    return {};
}

} // namespace sorvel::speech
