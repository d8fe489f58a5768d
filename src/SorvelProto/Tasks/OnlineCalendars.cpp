#include "SorvelProto/Tasks/OnlineCalendars.h"

namespace sorvel::proto {

GoogleCalendar& GoogleCalendar::shared() {
    static GoogleCalendar* calendar = new GoogleCalendar();
    return *calendar;
}

QCoro::Task<QList<SystemEvent>> GoogleCalendar::events(QDateTime) {
    co_return {};
}

QString YandexCalendar::Failure::userText() const {
    switch (m_kind) {
    case Kind::server:
        return QStringLiteral("Яндекс ответил кодом ") + QString::number(m_status);
    case Kind::wrongPassword:
        return QStringLiteral("Яндекс не принял вход");
    case Kind::noCalendars:
        return QStringLiteral("Календарей в этом аккаунте не нашлось");
    case Kind::noCalendarToWrite:
        return QStringLiteral("Не выбран календарь Яндекса, куда писать");
    case Kind::badRequest:
        return QStringLiteral("Подключиться не удалось: badRequest");
    }
    return {};
}

YandexCalendar& YandexCalendar::shared() {
    static YandexCalendar* calendar = new YandexCalendar();
    return *calendar;
}

QCoro::Task<QList<SystemEvent>> YandexCalendar::events(QDateTime) {
    co_return {};
}

QCoro::Task<> YandexCalendar::putEvent(QString, QByteArray) {
    throw Failure(Failure::Kind::wrongPassword);
    co_return;
}

QCoro::Task<> YandexCalendar::removeEvent(QString) {
    throw Failure(Failure::Kind::wrongPassword);
    co_return;
}

QString YandexCalendar::message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SorvelError& failure) {
        const QString text = failure.userText();
        return text.isEmpty() ? QStringLiteral("Подключиться не удалось: ") + failure.traceText().left(120) : text;
    } catch (const std::exception& other) {
        return QStringLiteral("Подключиться не удалось: ") + QString::fromUtf8(other.what()).left(120);
    }
}

} // namespace sorvel::proto
