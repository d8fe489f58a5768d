#pragma once

#include <QColor>
#include <QString>

namespace sorvel::proto {

// One speaker voice of a record: 0 is the user, 9 the unknown speaker, 100 and up the other
// separated speakers, 1 to 3 the sample voices of the built-in introduction.
struct Voice {
    int id = 0;
    QString name;
    QColor color;

    static constexpr int meID = 0;
    static constexpr int unknownID = 9;

    static const Voice& me();
    static const Voice& sampleOne();
    static const Voice& sampleTwo();
    static const Voice& sampleThree();
    static const Voice& unknown();

    // White at an opacity: voice colours are shades of white.
    static QColor shade(double opacity);
    // True for a name the application gave, not the user: "Ты", "Не определён", "Собеседник 2",
    // "Спикер 10" and the like, or nothing at all.
    static bool isAutomaticName(const QString& name);
    // Lower-cased, it starts with "спикер" or "собеседник", or is "не определён" or "голос".
    static bool isSeparationLabel(const QString& name);

    friend bool operator==(const Voice&, const Voice&) = default;
};

} // namespace sorvel::proto
