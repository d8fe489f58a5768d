/*
 * Turns a failure into two texts: errorDescription gives the Russian sentence, which userText
 * returns unchanged, and traceText gives a short Latin form. Both choose by m_case, and the count
 * or text appears only in the cases that carry one.
 */
#include "SorvelProto/Summary/SummaryFailure.h"

namespace sorvel::proto {

QString SummaryFailure::errorDescription() const {
    switch (m_case) {
    case Case::tooLong:
        // The limit is spelled out here, so it has to change together with
        // SummaryService::maximumCharacters.
        return QStringLiteral("Расшифровка длиннее, чем разбор принимает: ") + QString::number(m_count) +
               QStringLiteral(" знаков при пределе 200000");
    case Case::service:
        return m_text;
    case Case::transport:
        return QStringLiteral("Нет связи с сервером: ") + m_text;
    case Case::noKey:
        return QStringLiteral("Разбор собирает сервер - нужен вход");
    case Case::badKey:
        return QStringLiteral("Сессия истекла - войди заново");
    case Case::tooShort:
        return QStringLiteral("Не собрал саммари: в тексте меньше 200 знаков");
    case Case::tooSlow:
        return QStringLiteral("Модель не ответила за отведённое время. Попробуй на более коротком куске");
    case Case::empty:
        return QStringLiteral("Сервер ответил пустым разбором");
    }
    return {};
}

QString SummaryFailure::traceText() const {
    static const char* const names[] = {"tooLong", "service",  "transport", "noKey",
                                        "badKey",  "tooShort", "tooSlow",   "empty"};
    // Indexed by the enum's numeric value, so the names must keep the order of Case; a count of
    // 200001 gives "tooLong(200001)".
    QString text = QString::fromLatin1(names[int(m_case)]);
    if (m_case == Case::tooLong) text += QLatin1Char('(') + QString::number(m_count) + QLatin1Char(')');
    if (m_case == Case::service || m_case == Case::transport)
        text += QStringLiteral("(") + m_text + QLatin1Char(')');
    return text;
}

} // namespace sorvel::proto
