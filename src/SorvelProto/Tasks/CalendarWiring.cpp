#include "SorvelProto/Tasks/CalendarWiring.h"

#include "Journal/Trace.h"
#include "Platform/Calendars/SystemCalendars.h"
#include "SorvelProto/Tasks/CalendarWriter.h"
#include "SorvelProto/Tasks/CalendarWriterHooks.h"

namespace sorvel::proto::CalendarWiring {

void install() {
    platform::SystemCalendars::shared().setJournal(
        [](const QString& line) { Trace::write(Trace::Kind::state, line); });
    platform::SystemCalendars::shared().refresh();
    CalendarWriterHooks& hooks = CalendarWriterHooks::shared();
    hooks.place = [](int id, const QString& title, const QDateTime& day, const QString& source) {
        CalendarWriter::shared().place(id, title, day, source);
    };
    hooks.move = [](int id, const QString& title, const QDateTime& day, const QString& source) {
        CalendarWriter::shared().move(id, title, day, source);
    };
    hooks.remove = [](int id) { CalendarWriter::shared().remove(id); };
}

} // namespace sorvel::proto::CalendarWiring
