/*
 * Turns an exception met during capture into one short line for the journal. The dynamic type
 * decides the wording: a RecorderError brings its own text, a SorvelError is shown as domain and
 * code, and anything else becomes a fixed phrase. Two domains get more detail, a Russian name from
 * the table or the code spelled as four characters.
 */
#include "CaptureErrorText.h"

#include "AudioDeviceInfo.h"
#include "RecorderError.h"

namespace sorvel::recorder::CaptureErrorText {
namespace {

struct StreamErrorName {
    int code;
    const char* text;
};

// Codes are matched exactly, so a gap such as -3820 falls through to the unknown-code text in
// name.
constexpr StreamErrorName kStreamErrors[] = {
    {-3801, "доступ не дан"},
    {-3802, "поток не запустился"},
    {-3803, "нет прав у сборки"},
    {-3804, "связь с системой захвата не установлена"},
    {-3805, "связь с системой захвата прервана"},
    {-3806, "нет контекста приложения"},
    {-3807, "поток уже запущен"},
    {-3808, "поток уже остановлен"},
    {-3809, "фильтр менять нельзя в этом состоянии"},
    {-3810, "настройки менять нельзя в этом состоянии"},
    {-3811, "внутренняя ошибка PulseAudio"},
    {-3812, "неверный параметр"},
    {-3813, "нет списка окон"},
    {-3814, "нет списка экранов"},
    {-3815, "нет источника захвата"},
    {-3816, "поток удаляется"},
    {-3817, "остановлен пользователем"},
    {-3818, "звук не запустился"},
    {-3819, "звук не остановился"},
    {-3821, "остановлен системой"},
};

} // namespace

std::optional<QString> fourCharCode(int64_t code) {
    return AudioDeviceInfo::fourCharCode(code);
}

QString name(int64_t code) {
    for (const StreamErrorName& entry : kStreamErrors) {
        if (entry.code == code) return QString::fromUtf8(entry.text);
    }
    return QStringLiteral("неизвестный код");
}

QString describe(const std::exception& error) {
    // Tested first, so that a RecorderError's own text wins over the domain and code form.
    if (const auto* recorder = dynamic_cast<const RecorderError*>(&error)) return recorder->traceText();
    const auto* sorvel = dynamic_cast<const SorvelError*>(&error);
    if (!sorvel) return QStringLiteral("exception 0");
    const QString domain = sorvel->domain();
    const int code = sorvel->code();
    // Code -3801 reads "SCStream -3801 (доступ не дан)".
    if (domain == streamErrorDomain)
        return QStringLiteral("SCStream ") + QString::number(code) + QStringLiteral(" (") + name(code) +
               QLatin1Char(')');
    QString text = domain + QLatin1Char(' ') + QString::number(code);
    if (domain == statusErrorDomain) {
        // A code that has no four-character form stays a bare number.
        if (const std::optional<QString> characters = fourCharCode(code))
            text += QStringLiteral(" '") + *characters + QLatin1Char('\'');
    }
    return text;
}

// Rethrowing is the way to reach the object behind the pointer, which must not be null: rethrowing
// a null exception_ptr is undefined.
QString describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return describe(caught);
    } catch (...) {
        return QStringLiteral("exception 0");
    }
}

} // namespace sorvel::recorder::CaptureErrorText
