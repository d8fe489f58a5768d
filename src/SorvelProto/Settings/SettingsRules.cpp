/*
 * Decides what the settings rows say, as functions of the values passed in, with no access to the
 * running application. Each row function fills a fresh row whose button starts empty and disabled,
 * so a case that sets no button shows none. Status text mostly comes ready-made from the caller,
 * while detail, tone and button are chosen here from the state. The smaller functions build the
 * profile header and the one-line texts for memory sources, public links and paths. Some labels
 * double as commands: SettingsPages::watchAction compares against the ones set in watchedFolder.
 */
#include "Settings/SettingsRules.h"

#include "SorvelProto/Design/RussianPlural.h"
#include "SorvelSpeech/TTSMirror.h"

namespace sorvel::proto::SettingsRules {

using Case = BatchTranscriptionRuntimeState::Case;

StatusRow meetingModel(const BatchTranscriptionRuntimeState& state, const QString& statusText,
                       const QString& preparationText, bool developmentModel) {
    StatusRow row;
    // The failure text wins over preparation text, which wins over the standing description. A
    // failed state that carries no failure object falls through to the latter two instead of
    // dereferencing nothing.
    if (state.kind == Case::failed && state.failure)
        row.detail = state.failure->errorDescription();
    else if (!preparationText.isEmpty())
        row.detail = preparationText;
    else
        row.detail = developmentModel
                         ? QStringLiteral("Тестовая модель сервера разработки, не large-v3 turbo. Расшифровываю "
                                          "встречи на этом компьютере.")
                         : QStringLiteral("large-v3 turbo. Расшифровываю встречи на этом компьютере.");
    row.status = statusText;
    row.tone = state.kind == Case::ready ? QStringLiteral("good") : QStringLiteral("warn");
    row.button = state.kind == Case::ready ? QStringLiteral("Проверить") : QStringLiteral("Подготовить");
    // The button stays visible but disabled during preparation, so the row reads "Подготовить"
    // greyed rather than losing its button.
    row.buttonEnabled = state.kind != Case::preparing;
    return row;
}

StatusRow dictationModel(const ParakeetState::Phase& phase, const QString& statusText, bool developmentModel) {
    using Kind = ParakeetState::Phase::Kind;
    StatusRow row;
    row.detail = developmentModel
                     ? QStringLiteral("Тестовая модель сервера разработки, не Parakeet v3. Работает на этом компьютере.")
                     : QStringLiteral("Parakeet v3 для коротких фраз. Работает на этом компьютере и поддерживает русский.");
    row.status = statusText;
    row.tone = phase.kind == Kind::ready ? QStringLiteral("good") : QStringLiteral("neutral");
    // When ready, the button keeps its empty default, which the page takes as no button.
    // Downloading and loading show it disabled; the remaining phases let it be pressed.
    if (phase.kind != Kind::ready) {
        row.button = QStringLiteral("Подготовить");
        row.buttonEnabled = phase.kind != Kind::downloading && phase.kind != Kind::loading;
    }
    return row;
}

StatusRow voiceModel(const QString& runtime, const QString& statusText, bool hasProgress, const QString& failure) {
    StatusRow row;
    // A failure replaces the description whatever the runtime case is, while the tone and the
    // button below still follow the runtime.
    row.detail = !failure.isEmpty()
                     ? failure
                     : QStringLiteral("Голос синтезируется на этом компьютере. Модель около %1 мегабайт, "
                                      "скачивается один раз.")
                           .arg(speech::TTSMirror::voiceMegabytes);
    row.status = statusText;
    const bool ready = runtime == QLatin1String("ready");
    row.tone = ready ? QStringLiteral("good") : QStringLiteral("neutral");
    // Progress counts as working even if the runtime name has not caught up: "modelMissing" with
    // progress gives no button, without progress an enabled "Скачать". The "failed" and
    // "downloaded" cases without progress give "Подготовить".
    const bool working = hasProgress || runtime == QLatin1String("downloading") || runtime == QLatin1String("loading");
    if (!ready && !working) {
        row.button = runtime == QLatin1String("modelMissing") ? QStringLiteral("Скачать") : QStringLiteral("Подготовить");
        row.buttonEnabled = true;
    }
    return row;
}

StatusRow everyProgram(bool canInsert) {
    StatusRow row;
    row.detail = QStringLiteral("Запусти SORVEL в сеансе X11, чтобы горячая клавиша работала во всех программах и "
                                "диктовка автоматически вставлялась в поле с курсором.");
    row.status = canInsert ? QStringLiteral("Разрешено") : QStringLiteral("Нет доступа");
    row.tone = canInsert ? QStringLiteral("good") : QStringLiteral("warn");
    if (!canInsert) {
        row.button = QStringLiteral("Разрешить");
        row.buttonEnabled = true;
    }
    return row;
}

WatchRow watchedFolder(const QString& folder, bool watching, const QString& failure, const QString& lastSeen,
                       const QString& home) {
    WatchRow row;
    // The detail line puts a failure first, but the status below puts watching first. Watching
    // with a failure therefore shows "Слежу" in the good tone beside the failure text and a
    // "Повторить" button.
    if (!failure.isEmpty())
        row.detail = failure;
    else if (folder.isEmpty())
        row.detail = QStringLiteral("Диктофон и Zoom складывают записи в одно место - всё новое там можно разбирать само.");
    else
        row.detail = withHome(folder, home) +
                     (lastSeen.isEmpty() ? QString() : QStringLiteral(" · последняя находка в ") + lastSeen);
    if (watching) {
        row.status = QStringLiteral("Слежу");
        row.tone = QStringLiteral("good");
    } else if (!failure.isEmpty()) {
        row.status = QStringLiteral("Ошибка");
        row.tone = QStringLiteral("warn");
    } else {
        row.status = QStringLiteral("Выключено");
        row.tone = QStringLiteral("neutral");
    }
    // The order of appends is the order on screen. A chosen folder with a failure gives
    // "Повторить", "Другая папка", "Не следить"; no folder and no failure gives just "Выбрать".
    if (!failure.isEmpty()) row.buttons.append(QStringLiteral("Повторить"));
    row.buttons.append(folder.isEmpty() ? QStringLiteral("Выбрать") : QStringLiteral("Другая папка"));
    if (!folder.isEmpty()) row.buttons.append(QStringLiteral("Не следить"));
    return row;
}

ProfileLine profile(bool localOnly, const QString& email) {
    static const QString initial = QStringLiteral("S");
    // Local-only work is decided first, so an address passed along with it is ignored.
    if (localOnly) return {initial, QStringLiteral("Без аккаунта"), QStringLiteral("Всё лежит на этом компьютере")};
    QString address = email;
    // Strips spaces and tabs alone from both ends, leaving other whitespace in place. An address
    // made up of blanks becomes empty and gets the generic title; the emptiness checks keep
    // front() and back() off an empty string.
    while (!address.isEmpty() && (address.front() == u' ' || address.front() == u'\t'))
        address.remove(0, 1);
    while (!address.isEmpty() && (address.back() == u' ' || address.back() == u'\t'))
        address.chop(1);
    const QString detail = QStringLiteral("Вход выполнен на этом компьютере");
    if (address.isEmpty()) return {initial, QStringLiteral("Аккаунт SORVEL"), detail};
    // The first character as a whole: a letter outside the basic plane is two code units.
    const int length = address.front().isHighSurrogate() && address.size() > 1 ? 2 : 1;
    // For " anna" the letter is "A" and the title "anna": just the avatar's letter is put in upper
    // case.
    return {address.left(length).toUpper(), address, detail};
}

QString facts(qint64 count) {
    return QString::number(count) + u' ' +
           RussianPlural::form(count, QStringLiteral("факт"), QStringLiteral("факта"), QStringLiteral("фактов"));
}

QString views(qint64 count) {
    // The forms for one and for many are the same word in Russian, hence the repeated argument: 1
    // раз, 3 раза, 5 раз.
    return QStringLiteral(" · открывали ") + QString::number(count) + u' ' +
           RussianPlural::form(count, QStringLiteral("раз"), QStringLiteral("раза"), QStringLiteral("раз"));
}

QString memorySourceLine(const QString& day, qint64 traces) {
    return day.isEmpty() ? facts(traces) : day + QStringLiteral(" · ") + facts(traces);
}

QString publicLinkLine(const QString& url, qint64 count) {
    // remove() edits in place, so it works on a copy of the address. Other schemes, such as plain
    // http, stay visible.
    return QString(url).remove(QStringLiteral("https://")) + views(count);
}

QString withHome(const QString& path, const QString& home) {
    // An empty search string matches between all characters, so without this return the replace
    // would scatter "~" through the whole path.
    if (home.isEmpty()) return path;
    QString shown = path;
    return shown.replace(home, QStringLiteral("~"));
}

} // namespace sorvel::proto::SettingsRules
