#pragma once

#include "SorvelProto/Library/Voice.h"
#include "SorvelProto/Tasks/ProtoTask.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace sorvel::proto {

class CalendarStore;

// The new-entry form's rules: its start time, lengths, due days, preview and what saving adds.
namespace EntryRules {

// The latest start a meeting can have: 23:30.
inline constexpr int lastStart = 23 * 60 + 30;
inline const QString manualSource = QStringLiteral("Добавлено вручную");

// "HH:MM".
QString clock(int hour, int minute);
// The start moved by d minutes, held within 00:00–23:30; minutes since midnight.
int step(int hour, int minute, int d);
// "15 мин", "1 ч", "1,5 ч", "2 ч".
QString durationTitle(int minutes);
// The length as the planned meeting carries it: "45:00" below an hour, else "1:30".
QString durationText(int minutes);
// 9:00, 10:00, 11:00, 14:00, 16:00 and 15, 30, 45, 60, 90 minutes.
const QList<int>& startPresets();
const QList<int>& lengthPresets();
// "Сегодня", "Завтра", "Через неделю", "Выбрать…".
const QStringList& deadlineChoices();
// The choice the day matches, or "" when none does.
QString deadlineTitle(const QDateTime& day, const QDateTime& today);
// The day a choice sets; none for "Выбрать…" and any other text (the picker opens instead).
std::optional<QDateTime> deadlineDay(const QString& choice, const QDateTime& today);
// "Планёрка команды", "Что нужно сделать", "О чём заметка".
QString placeholder(EntryKind kind);
// Anything but spaces and tabs (line breaks count as content).
bool canSave(const QString& title);
// "14 МАЯ · 10:00 · 30 МИН · 1 УЧАСТНИКА", "ЗАДАЧА · 14 МАЯ · ТЫ", "ЗАМЕТКА · 14 МАЯ".
QString previewDetail(EntryKind kind, const QDateTime& day, const QString& clock, int minutes, int guests,
                      const QString& ownerName);

// The people the form's person chips offer: the user and the third sample colleague.
const QList<Voice>& people();

// Adds the entry to the store by kind, the title exactly as typed; false (nothing added) while
// the title cannot be saved.
bool save(CalendarStore& store, EntryKind kind, const QString& title, const QDateTime& day, int hour, int minute,
          int minutes, const Voice& owner);

} // namespace EntryRules

} // namespace sorvel::proto
