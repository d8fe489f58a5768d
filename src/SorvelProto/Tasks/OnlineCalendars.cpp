#include "SorvelProto/Tasks/OnlineCalendars.h"

namespace sorvel::proto {

GoogleCalendar& GoogleCalendar::shared() {
    static GoogleCalendar* calendar = new GoogleCalendar();
    return *calendar;
}

QCoro::Task<QList<SystemEvent>> GoogleCalendar::events(QDateTime) {
    co_return {};
}

} // namespace sorvel::proto
