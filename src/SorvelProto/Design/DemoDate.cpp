/*
 * Spreads sample dates around today: index 21 is today, 0 three weeks earlier; an unrepresentable
 * date becomes today.
 */
#include "SorvelProto/Design/DemoDate.h"

#include "SorvelProto/Design/Cal.h"

namespace sorvel::proto {

QDateTime demoDate(int index, const QDateTime& now) {
    const QDate today = Cal::startOfDay(now).date();
    const QDate moved = today.addDays(index - 21);
    return moved.isValid() ? moved.startOfDay() : today.startOfDay();
}

} // namespace sorvel::proto
