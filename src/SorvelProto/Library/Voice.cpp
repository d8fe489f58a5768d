#include "SorvelProto/Library/Voice.h"

namespace sorvel::proto {

QColor Voice::shade(double opacity) {
    return QColor::fromRgbF(1, 1, 1, float(opacity));
}

const Voice& Voice::me() {
    static const Voice voice{meID, QStringLiteral("Ты"), shade(1)};
    return voice;
}

const Voice& Voice::sampleOne() {
    static const Voice voice{1, QStringLiteral("Марина"), shade(0.72)};
    return voice;
}

const Voice& Voice::sampleTwo() {
    static const Voice voice{2, QStringLiteral("Денис"), shade(0.5)};
    return voice;
}

const Voice& Voice::sampleThree() {
    static const Voice voice{3, QStringLiteral("Олег"), shade(0.34)};
    return voice;
}

const Voice& Voice::unknown() {
    static const Voice voice{unknownID, QStringLiteral("Не определён"), shade(0.26)};
    return voice;
}

bool Voice::isAutomaticName(const QString& name) {
    const auto cut = [](QChar c) { return c.isSpace() || (c >= QLatin1Char('0') && c <= QLatin1Char('9')); };
    qsizetype from = 0, to = name.size();
    while (from < to && cut(name[from]))
        ++from;
    while (to > from && cut(name[to - 1]))
        --to;
    const QStringView rest = QStringView(name).mid(from, to - from);
    static const QString names[] = {QStringLiteral("Ты"),         QStringLiteral("Не определён"),
                                    QStringLiteral("Собеседник"), QStringLiteral("Спикер"),
                                    QStringLiteral("Speaker"),    QStringLiteral("Голос")};
    if (rest.isEmpty()) return true;
    for (const QString& automatic : names)
        if (rest == automatic) return true;
    return false;
}

bool Voice::isSeparationLabel(const QString& name) {
    const QString lower = name.toLower();
    return lower.startsWith(QStringLiteral("спикер")) || lower.startsWith(QStringLiteral("собеседник")) ||
           lower == QStringLiteral("не определён") || lower == QStringLiteral("голос");
}

} // namespace sorvel::proto
