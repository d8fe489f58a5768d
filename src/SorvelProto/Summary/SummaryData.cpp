/*
 * Supplies the fixed content of the sample summary: its text, decision points and tasks. The
 * points are built anew on each call because two of them carry dates worked out from the given
 * moment, while the tasks have no dates and are built once and shared by reference.
 */
#include "SorvelProto/Summary/SummaryData.h"

#include "SorvelProto/Design/DemoDate.h"

namespace sorvel::proto::SummaryData {

// Built during static initialisation, so initialisers of globals in other source files must not
// read it: the order between them is not defined.
const QString mainText = QStringLiteral(
    "Разобрали, чем SORVEL отличается от обычного чата: чат знает мир, а память знает твои разговоры и отвечает "
    "со ссылкой на место в записи. Прошли четыре применения - подготовка к звонку, кто что пообещал, передача дел "
    "новому человеку и поиск по сказанному, а не по заголовкам. Отдельно проговорили, что расшифровка идёт на самом "
    "компьютере и звук никуда не уезжает. Договорились показывать команде применение, а не устройство.");

const QString pointSource = QStringLiteral("Разбор квартального плана");

// The values follow SummaryPoint's field order, so a field added in the middle shifts them. Points
// 2 and 3 fill both the date and its phrase; 1 and 4 leave both absent. Keep each pair together.
QList<SummaryPoint> decisions(const QDateTime& now) {
    return {
        {1, QStringLiteral("В показе для команды - четыре применения на живых примерах, без рассказа об устройстве "
                           "памяти и моделях."),
         QStringLiteral("06:22"), std::nullopt, std::nullopt, Voice::sampleThree()},
        {2, QStringLiteral("Собрать короткий разбор на трёх примерах из своих созвонов к пятнице."),
         QStringLiteral("06:07"), demoDate(28, now), QStringLiteral("к пятнице"), Voice::me()},
        {3, QStringLiteral("Разбор показываем коллегам во вторник, на общей встрече."), QStringLiteral("05:52"),
         demoDate(25, now), QStringLiteral("во вторник"), Voice::sampleThree()},
        {4, QStringLiteral("Звук остаётся на компьютере, на сервер уходит только текст расшифровки."),
         QStringLiteral("02:29"), std::nullopt, std::nullopt, Voice::me()},
    };
}

const QList<SampleTask>& tasks() {
    // Created on the first call and kept until exit, so the returned reference stays valid for
    // callers.
    static const QList<SampleTask> sample{
        {QStringLiteral("Собрать короткий разбор на трёх примерах из своих созвонов"), QStringLiteral("Ты")},
        {QStringLiteral("Подготовить список вопросов, которые задают чаще всего"), QStringLiteral("Ты")},
        {QStringLiteral("Показать разбор команде"), QStringLiteral("Олег")},
    };
    return sample;
}

} // namespace sorvel::proto::SummaryData
