/*
 * Turns a dictation error into a case name, a sentence for the user and a trace line. Only the
 * failed case adds its carried description to the texts. The switches have no default branch, so a
 * compiler can warn about a case left out.
 */
#include "DictationError.h"

namespace sorvel::whisper {

// Rethrows the error to learn its type. The pointer must not be null, as rethrowing a null one is
// undefined.
DictationError DictationError::failed(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& e) {
        // A wrapped microphoneDenied passes on its Russian sentence, which userText then puts
        // after its own opening words.
        return failed(e.userText().isEmpty() ? e.traceText() : e.userText());
    } catch (...) {
        return failed(sorvel::describe(error));
    }
}

QString DictationError::caseName() const {
    switch (m_case) {
    case Case::failed:
        return QStringLiteral("failed");
    case Case::microphoneDenied:
        return QStringLiteral("microphoneDenied");
    case Case::microphoneBusy:
        return QStringLiteral("microphoneBusy");
    case Case::alreadyRunning:
        return QStringLiteral("alreadyRunning");
    case Case::notRecording:
        return QStringLiteral("notRecording");
    case Case::noSpeech:
        return QStringLiteral("noSpeech");
    }
    return {};
}

QString DictationError::userText() const {
    switch (m_case) {
    case Case::failed:
        return QStringLiteral("Диктовка не сработала. ") + m_description;
    case Case::microphoneDenied:
        return QStringLiteral("Нет доступа к микрофону. Разреши его в «Настройках» → «Звук».");
    case Case::microphoneBusy:
        return QStringLiteral("Идёт запись встречи — микрофон занят.");
    case Case::alreadyRunning:
        return QStringLiteral("Диктовка уже идёт.");
    case Case::notRecording:
        return QStringLiteral("Диктовка не запущена.");
    case Case::noSpeech:
        return QStringLiteral("Ничего не расслышал — попробуй ещё раз.");
    }
    return {};
}

QString DictationError::traceText() const {
    // Gives "failed: " and the description, but just "noSpeech" for a case without one.
    return m_case == Case::failed ? caseName() + QStringLiteral(": ") + m_description : caseName();
}

} // namespace sorvel::whisper
