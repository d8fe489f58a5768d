#include "TaskOwner.h"

#include "SorvelProto/Design/P.h"

#include <QLocale>

namespace sorvel::proto::TaskOwner {
namespace {

bool firstPersonWord(const QString& lower) {
    static const QString words[] = {QStringLiteral("я"), QStringLiteral("мне"), QStringLiteral("сам"),
                                    QStringLiteral("сама"), QStringLiteral("ты")};
    return std::find(std::begin(words), std::end(words), lower) != std::end(words);
}

} // namespace

Voice match(const std::optional<QString>& owner, const QList<Voice>& among) {
    const QString name = owner.value_or(QString()).trimmed();
    if (name.isEmpty()) return Voice::unknown();
    for (const Voice& voice : among)
        if (voice.name.compare(name, Qt::CaseInsensitive) == 0) return voice;
    if (firstPersonWord(name.toLower())) return Voice::me();
    // Containment under the user's language rules; an empty name neither contains nor is contained.
    const QLocale locale;
    const QString folded = locale.toLower(name);
    for (const Voice& voice : among) {
        if (voice.name.isEmpty()) continue;
        const QString other = locale.toLower(voice.name);
        if (other.contains(folded) || folded.contains(other)) return voice;
    }
    return Voice{-1, name, P::ink2()};
}

} // namespace sorvel::proto::TaskOwner
