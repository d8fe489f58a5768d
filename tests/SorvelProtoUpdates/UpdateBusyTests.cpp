// The busy check's sentence for each kind of work, its order, and what holds an install on quit.

#include "Updates/UpdateBusy.h"

#include <gtest/gtest.h>

using namespace sorvel::proto;
using UpdateBusy::Snapshot;

// The loop sets one flag at a time and so fixes the sentences, not their priority. The priority is
// checked by the two pairs after it.
TEST(UpdateBusy, EachKindOfWorkHasItsSentenceAndTheFirstOneSetSpeaks) {
    struct Case {
        // A pointer to member lets one loop set a different flag for each row.
        bool Snapshot::*flag;
        const char* sentence;
    };
    // The rows are also used by index below, 0 for recording and 8 for summary, so a row inserted
    // above summary shifts the second check.
    const Case cases[] = {
        {&Snapshot::recording, "Сейчас идёт запись — установить обновление можно, когда она закончится."},
        {&Snapshot::callStarting, "Сейчас начинается запись созвона — установить обновление можно, когда она закончится."},
        {&Snapshot::inCall, "Сейчас идёт созвон — установить обновление можно после него."},
        {&Snapshot::transcribing, "Сейчас идёт расшифровка — установить обновление можно, когда она закончится."},
        {&Snapshot::importing, "Сейчас разбираются файлы — установить обновление можно, когда разбор закончится."},
        {&Snapshot::receiving, "Сейчас принимается запись с телефона — установить обновление можно, когда приём закончится."},
        {&Snapshot::voices, "Сейчас узнаются голоса — установить обновление можно, когда это закончится."},
        {&Snapshot::memory, "Сейчас запись отправляется в память — установить обновление можно, когда отправка закончится."},
        {&Snapshot::summary, "Сейчас собирается саммари — установить обновление можно, когда оно будет готово."},
        {&Snapshot::assistant, "Сейчас SORVEL AI готовит ответ — установить обновление можно, когда он ответит."},
        {&Snapshot::titling, "Сейчас нейросеть подписывает запись — установить обновление можно, когда она закончит."},
        {&Snapshot::connecting, "Сейчас подключается помощник — установить обновление можно, когда подключение закончится."},
        {&Snapshot::dictation, "Сейчас идёт диктовка — установить обновление можно, когда она закончится."},
        {&Snapshot::liveCaptions, "Сейчас идут живые субтитры — установить обновление можно, когда они выключатся."},
        {&Snapshot::models, "Сейчас скачиваются модели — установить обновление можно, когда загрузка закончится."},
        {&Snapshot::windowOpen, "Поверх SORVEL открыто окно — закройте его и нажмите «Установить» снова."},
    };
    EXPECT_EQ(UpdateBusy::reason(Snapshot{}), std::nullopt);
    for (const Case& item : cases) {
        // A new snapshot for each row, so that a flag from the row before cannot answer in its
        // place.
        Snapshot snapshot;
        snapshot.*item.flag = true;
        EXPECT_EQ(UpdateBusy::reason(snapshot), QString::fromUtf8(item.sentence));
    }
    // A recording during a call names the recording; a window over a summary names the summary.
    Snapshot both;
    // The flags are set in the reverse of their priority, which shows that the order of setting
    // them has no influence.
    both.inCall = true;
    both.recording = true;
    EXPECT_EQ(UpdateBusy::reason(both), QString::fromUtf8(cases[0].sentence));
    Snapshot later;
    // windowOpen is the last row, so any work that is also under way speaks before it; closing the
    // window would not make the install possible anyway.
    later.windowOpen = true;
    later.summary = true;
    EXPECT_EQ(UpdateBusy::reason(later), QString::fromUtf8(cases[8].sentence));
}

TEST(UpdateBusy, OnQuitOnlyARecordingOrAnOfferedCallHoldsTheUpdate) {
    // With both arguments true the recording wins, in line with the order of reason(). The other
    // kinds of work are not even passed in, so they cannot hold an update on quit.
    EXPECT_EQ(UpdateBusy::quitReason(true, true), QStringLiteral("идёт запись"));
    EXPECT_EQ(UpdateBusy::quitReason(false, true), QStringLiteral("начинается запись созвона"));
    EXPECT_EQ(UpdateBusy::quitReason(false, false), std::nullopt);
}
