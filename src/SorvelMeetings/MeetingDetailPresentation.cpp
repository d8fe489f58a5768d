#include "MeetingDetailPresentation.h"

#include <QRegularExpression>

namespace sorvel::meetings::MeetingDetailPresentation {

QString sanitizeFileName(const QString& text) {
    static const QRegularExpression forbidden(QStringLiteral("[\\\\/:*?\"<>|]+"),
                                              QRegularExpression::UseUnicodePropertiesOption);
    static const QRegularExpression blanks(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString name = text.trimmed();
    name.replace(forbidden, QStringLiteral("-"));
    name.replace(blanks, QStringLiteral("-"));
    return name.isEmpty() ? QStringLiteral("meeting") : name;
}

QString title(const std::optional<MeetingDetail>& detail, const std::optional<MeetingListItem>& listItem) {
    QString text;
    if (detail)
        text = detail->title;
    else if (listItem)
        text = listItem->title;
    if (text.isEmpty() || text == u"Импорт") return MeetingDetail::untitled;
    return text;
}

} // namespace sorvel::meetings::MeetingDetailPresentation
