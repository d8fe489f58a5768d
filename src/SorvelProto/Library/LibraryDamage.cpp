/*
 * Turns the fields of a damage report into Russian text for the person, building each string
 * afresh and changing nothing. The unreadable flag splits the title and the detail into two
 * wordings: one says the list could not be read, the other counts and names records. Whether
 * previousWritten is set decides if the previous copy is spoken of at all.
 */
#include "SorvelProto/Library/LibraryDamage.h"

#include "SorvelProto/Design/DateName.h"
#include "SorvelProto/Library/Plural.h"

#include <QLocale>

namespace sorvel::proto {

namespace {

// Names enough to find them by; the rest are counted.
constexpr qsizetype namedAtMost = 3;

} // namespace

QString LibraryDamage::name(const LibraryStore::LostRecord& lost) {
    // A title of spaces alone counts as no title, so a record titled "  " with id 1004 becomes
    // "запись №1004".
    QString name = lost.title && !lost.title->trimmed().isEmpty()
                       ? QStringLiteral("«%1»").arg(lost.title->trimmed())
                       : lost.id ? QStringLiteral("запись №%1").arg(*lost.id) : QStringLiteral("запись");
    if (lost.cut) name += QStringLiteral(", оборванная на середине");
    return name;
}

QString LibraryDamage::title() const {
    if (unreadable) return QStringLiteral("Список записей не прочитался");
    return QStringLiteral("Прочитал %1 из повреждённого списка").arg(recordCount(read));
}

QString LibraryDamage::detail() const {
    QString text;
    if (unreadable) {
        text = QStringLiteral("Записи и звук на диске целы. Пока файл не в порядке, я не сохраняю список, чтобы не "
                              "затереть его.");
    } else {
        if (lost.isEmpty()) {
            text = QStringLiteral("Файл был испорчен, но все целые записи из него здесь.");
        } else {
            QStringList names;
            // With five records lost, three are named and the line ends in " и ещё 2"; with
            // exactly three there is no tail.
            for (qsizetype i = 0; i < std::min(lost.size(), namedAtMost); ++i)
                names.append(name(lost[i]));
            text = QStringLiteral("Не прочитались: ") + names.join(QStringLiteral(", "));
            if (lost.size() > namedAtMost) text += QStringLiteral(" и ещё %1").arg(lost.size() - namedAtMost);
            text += QLatin1Char('.');
        }
        text += QStringLiteral(" Файл отложен рядом как есть.");
        if (previousWritten)
            text += QStringLiteral(" Пока не выберешь, я ничего не сохраняю, чтобы не затереть прошлую копию.");
    }
    return text;
}

QString LibraryDamage::offer() const {
    // previousCount means nothing without a date, so the date alone decides.
    if (!previousWritten) return {};
    const QString time = QLocale(QLocale::Russian).toString(previousWritten->toLocalTime().time(), QStringLiteral("HH:mm"));
    return QStringLiteral("Прошлая копия от %1, %2 · %3")
        .arg(DateName::format(*previousWritten, QStringLiteral("d MMMM")), time, recordCount(previousCount));
}

QString LibraryDamage::keepCost() const {
    // An unreadable list leaves nothing to keep, and with givenBack at zero keeping the list costs
    // no records, so neither case needs a warning.
    if (!previousWritten || unreadable || givenBack == 0) return {};
    return QStringLiteral(
               "Если оставить как есть, записи прошлой копии, которых нет в списке (%1), в него не "
               "вернутся: они останутся только в файле %2 рядом со списком.")
        .arg(givenBack)
        .arg(LibraryStore::previousAsideName(*previousWritten));
}

} // namespace sorvel::proto
