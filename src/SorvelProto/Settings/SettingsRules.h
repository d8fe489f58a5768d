#pragma once

#include "Dictation/ParakeetState.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntimeState.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace sorvel::proto::SettingsRules {

// What a settings row with a status shows: its second line, the status with its tone ("neutral",
// "good", "warn") and its one button, when it has one.
struct StatusRow {
    QString detail;
    QString status;
    QString tone;
    QString button;
    bool buttonEnabled = false;

    friend bool operator==(const StatusRow&, const StatusRow&) = default;
};

// "Локальная модель": the meeting model by its runtime state; the button is "Проверить" once ready.
// A model from the development server's mirror is its tiny test model, and says so.
StatusRow meetingModel(const BatchTranscriptionRuntimeState& state, const QString& statusText,
                       const QString& preparationText, bool developmentModel = false);
// "Модель диктовки": no button once ready; the development server's test model says so.
StatusRow dictationModel(const ParakeetState::Phase& phase, const QString& statusText, bool developmentModel = false);
// "Читать текст вслух" by the voice model's runtime case ("modelMissing", "downloading", "loading",
// "failed", "downloaded", "ready"); no button while a download or load reports progress.
StatusRow voiceModel(const QString& runtime, const QString& statusText, bool hasProgress, const QString& failure);
// "Работать во всех программах": granted in an X11 session that takes typed keys; elsewhere the
// button only explains, as no settings pane grants it.
StatusRow everyProgram(bool canInsert);

// The watched import folder's row; the buttons in their order ("Повторить", the choose button,
// "Не следить").
struct WatchRow {
    QString detail;
    QString status;
    QString tone;
    QStringList buttons;

    friend bool operator==(const WatchRow&, const WatchRow&) = default;
};
WatchRow watchedFolder(const QString& folder, bool watching, const QString& failure, const QString& lastSeen,
                       const QString& home);

// The profile header: the avatar's letter, the title and the detail line.
struct ProfileLine {
    QString letter;
    QString title;
    QString detail;

    friend bool operator==(const ProfileLine&, const ProfileLine&) = default;
};
ProfileLine profile(bool localOnly, const QString& email);

// "3 факта", "11 фактов".
QString facts(qint64 count);
// " · открывали 3 раза" after a public link.
QString views(qint64 count);
// A memory source's second line: its day and its facts, the empty part dropped ("4 мар · 3 факта").
QString memorySourceLine(const QString& day, qint64 traces);
// A public link's second line: the address without its scheme, then how often it was opened.
QString publicLinkLine(const QString& url, qint64 views);

// Every occurrence of the home folder's path written as "~".
QString withHome(const QString& path, const QString& home);

} // namespace sorvel::proto::SettingsRules
