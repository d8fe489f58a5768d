#include "SorvelProto/Titles/AutoTitle.h"

#include "SorvelProto/Design/DateName.h"

namespace sorvel::proto {

QString AutoTitle::withDate(const QString& title, const QDateTime& date) {
    return title + QStringLiteral(" · ") + DateName::format(date, QStringLiteral("d MMMM"));
}

} // namespace sorvel::proto
