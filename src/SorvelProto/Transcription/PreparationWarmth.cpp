/*
 * Stores the system version at which a preparation succeeded and calls the system warm while the
 * current version still matches. The version is read anew on each call, so a system update turns
 * the answer cold by itself.
 */
#include "SorvelProto/Transcription/PreparationWarmth.h"

#include "SorvelStorage/UserDefaults.h"

#include <QRegularExpression>
#include <QStringList>
#include <QSysInfo>

namespace sorvel::proto {

QString PreparationWarmth::threeIntegers(const QString& version) {
    static const QRegularExpression leading(QStringLiteral("^(\\d+)(?:\\.(\\d+))?(?:\\.(\\d+))?"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch match = leading.match(version);
    if (!match.hasMatch()) return {};
    QStringList parts;
    // Absent groups convert to 0 and leading zeros vanish: "12" gives "12.0.0" and "22.04.3" gives
    // "22.4.3". A text such as "rolling" fails the match above.
    for (int group = 1; group <= 3; ++group)
        parts << QString::number(match.captured(group).toULongLong());
    return parts.join(QLatin1Char('.'));
}

QString PreparationWarmth::systemString() {
    const QString product = threeIntegers(QSysInfo::productVersion());
    if (!product.isEmpty()) return product;
    const QString kernel = threeIntegers(QSysInfo::kernelVersion());
    return kernel.isEmpty() ? QStringLiteral("0.0.0") : kernel;
}

PreparationWarmth PreparationWarmth::live() {
    return {[] {
                const QVariant stored = UserDefaults::standard()->value(QLatin1String(key));
                // A value of another type counts as cold, even if its text would match.
                return stored.typeId() == QMetaType::QString && stored.toString() == systemString();
            },
            [] { UserDefaults::standard()->setValue(QLatin1String(key), systemString()); },
            [] { UserDefaults::standard()->remove(QLatin1String(key)); }};
}

} // namespace sorvel::proto
