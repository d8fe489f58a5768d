#pragma once

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

namespace sorvel::bench {

// Russian meeting talk that generated transcripts are made of.
inline const QStringList phrases = {
    QStringLiteral("Давайте начнём с того, что успели сделать за неделю"),
    QStringLiteral("по интеграции с банком мы всё ещё ждём ответа от их юристов"),
    QStringLiteral("Я посмотрел отчёт, цифры по возвратам выросли почти вдвое"),
    QStringLiteral("надо понять, это сезонность или что-то сломалось в оплате"),
    QStringLiteral("Хорошо, тогда я возьму это на себя и к пятнице вернусь с ответом"),
    QStringLiteral("Кстати, дизайн новой страницы уже согласовали с маркетингом?"),
    QStringLiteral("Почти, остались правки по мобильной версии и тексты кнопок"),
    QStringLiteral("Мне кажется, мы слишком много времени тратим на созвоны"),
    QStringLiteral("давай попробуем собирать вопросы заранее в общем документе"),
    QStringLiteral("Согласен. И ещё: кто отвечает за релиз в следующий вторник?"),
    QStringLiteral("Релиз веду я, но мне нужна помощь с тестированием платежей"),
    QStringLiteral("Ну что, по срокам успеваем или переносим на конец месяца?"),
    QStringLiteral("Если честно, без второго разработчика мы не успеем"),
    QStringLiteral("Запишите, пожалуйста, что решение по найму нужно до среды"),
    QStringLiteral("Слышно меня? Кажется, у меня опять пропадает звук"),
    QStringLiteral("Да, теперь нормально. Так вот, по поводу клиента из Казани"),
    QStringLiteral("они хотят скидку за объём, и я думаю, что это разумно"),
    QStringLiteral("Окей, подготовь, пожалуйста, расчёт, обсудим его в четверг"),
};

inline QString sentence(QRandomGenerator& random) {
    const int parts = 1 + int(random.bounded(4));
    QString text;
    for (int i = 0; i < parts; ++i) {
        if (i) text += QStringLiteral(", ");
        text += phrases[int(random.bounded(qsizetype(phrases.size())))];
    }
    return text + QLatin1Char('.');
}

// Mostly short records (quick calls, dictations, notes), some long meetings: 1 to 240 lines,
// about 12 on average.
inline int lineCount(QRandomGenerator& random) {
    const double roll = random.generateDouble();
    if (roll < 0.55) return 1 + int(random.bounded(6));
    if (roll < 0.9) return 6 + int(random.bounded(20));
    if (roll < 0.99) return 25 + int(random.bounded(60));
    return 85 + int(random.bounded(155));
}

} // namespace sorvel::bench
