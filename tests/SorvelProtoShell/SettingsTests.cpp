// The settings' rules as tables: the stored section, the assignments' side effects, the row layout,
// the status rows by phase, the plural forms and the recordings folder's size off the main thread.

#include "SorvelProto/Design/Palette.h"
#include "SorvelProto/Design/ThemeSet.h"
#include "SorvelProto/Design/SettingsRowLayout.h"
#include "Playback/Sound.h"
#include "Settings/FolderSize.h"
#include "Services/Preferences.h"
#include "Settings/SettingsRules.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsState.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

// Adds to the shell fixture a reader for stored values and a reset of the sound switch. The tests
// compare what the rules and state objects return with what reaches UserDefaults, so a write and a
// notification can be checked apart.
class SettingsTest : public test::ShellTest {
protected:
    // Sound's switch is static and outlives a test; one test here turns it off, and without this
    // reset later tests in the same process would start silent.
    ~SettingsTest() override { Sound::setEnabled(true); }
    [[nodiscard]] static QVariant stored(const QString& key) { return UserDefaults::standard()->value(key); }
};

TEST_F(SettingsTest, AStoredSectionRestoresByItsCaseName) {
    // Some stored words lead to a section of another name: "memory" to data, "link" to calendars,
    // "about" to appearance. The title "Данные" is not a valid stored word and falls back to
    // profile, as do an empty string and no value.
    const std::vector<std::pair<std::optional<QString>, QString>> cases{
        {std::nullopt, "profile"}, {"memory", "data"}, {"link", "calendars"}, {"about", "appearance"},
        {"Данные", "profile"},     {"data", "data"},   {"connections", "connections"}, {"", "profile"}};
    for (const auto& [text, section] : cases)
        EXPECT_EQ(SettingsSection::restore(text).name, section) << text.value_or("none").toStdString();
    // Lookup by title is separate from restoring: the same word that restore refuses finds the
    // data section here.
    EXPECT_EQ(SettingsSection::titled(QStringLiteral("Данные"))->name, "data") << "the title is the raw value";
    EXPECT_EQ(SettingsSection::all().size(), 7);
}

TEST_F(SettingsTest, EveryAssignmentStoresAndTheSupportRequestResetsOnlyOnAChangeOfSection) {
    // The value is stored before the object is built, because the section is read during
    // construction; "about" arrives as appearance.
    UserDefaults::standard()->setValue(QStringLiteral("sorvel.proto.settingsSection"), QStringLiteral("about"));
    SettingsState settings(nullptr);
    EXPECT_EQ(settings.section(), "appearance");
    // These three have nothing stored by this test, so the checks show the defaults, which are all
    // on.
    EXPECT_TRUE(settings.keepAudio());
    EXPECT_TRUE(settings.soundsOn());
    EXPECT_TRUE(settings.launchIntroOn());

    QSignalSpy changes(&settings, &SettingsState::sectionChanged);
    // Starting from appearance, the first call moves to data, which resets the count, and then
    // counts 1. The second finds data already open, resets nothing and counts 2.
    settings.showSupport();
    settings.showSupport();
    EXPECT_EQ(settings.supportRequest(), 2);
    EXPECT_EQ(stored("sorvel.proto.settingsSection").toString(), "data");
    // Removing the key makes the next write visible: if the setter skipped an equal value, the key
    // would stay empty and the check would fail.
    UserDefaults::standard()->remove(QStringLiteral("sorvel.proto.settingsSection"));
    settings.setSection(QStringLiteral("data"));
    EXPECT_EQ(stored("sorvel.proto.settingsSection").toString(), "data") << "the same section still writes";
    EXPECT_EQ(settings.supportRequest(), 2) << "and leaves the request";
    // Only the move from appearance to data notified; the second support request and the repeated
    // assignment did not.
    EXPECT_EQ(changes.count(), 1);
    settings.setSection(QStringLiteral("dictation"));
    EXPECT_EQ(settings.supportRequest(), 0);
    EXPECT_TRUE(settings.supportExpanded()) << "a change of section leaves the fold open";

    // Same method as with the section: with the keys gone, a stored true can only come from the
    // setters below, although true is already the value held.
    for (const char* key : {"sorvel.proto.keepAudio", "sorvel.proto.sounds", "sorvel.proto.launchIntro"})
        UserDefaults::standard()->remove(QString::fromLatin1(key));
    QSignalSpy sounds(&settings, &SettingsState::soundsOnChanged);
    settings.setSoundsOn(true);
    settings.setKeepAudio(true);
    settings.setLaunchIntroOn(true);
    EXPECT_EQ(sounds.count(), 0) << "the value held notifies nobody";
    EXPECT_EQ(stored("sorvel.proto.sounds"), QVariant(true)) << "but writes";
    EXPECT_EQ(stored("sorvel.proto.keepAudio"), QVariant(true));
    EXPECT_EQ(stored("sorvel.proto.launchIntro"), QVariant(true));
    settings.setSoundsOn(false);
    // The setter must reach the Sound switch itself, not just the stored key.
    EXPECT_FALSE(Sound::enabled()) << "sounds stop at once";
    settings.setLanguage(QStringLiteral("Английский"));
    EXPECT_EQ(Preferences::language(), "Английский");
}

TEST_F(SettingsTest, TheAdoptedThemeKeepsThePhonesTime) {
    // Three days ahead of this computer's clock, to show that a time in the future is neither
    // refused nor cut back to now.
    const QDateTime future = QDateTime::currentDateTimeUtc().addDays(3);
    // A name that matches no theme must leave the preference empty rather than store a theme that
    // cannot be shown.
    Preferences::adoptTheme(QStringLiteral("нет такой"), future);
    EXPECT_FALSE(Preferences::theme());
    Preferences::adoptTheme(Palette::shared().theme().name, future);
    EXPECT_FALSE(Preferences::themePickedAt().isValid()) << "the theme shown is not adopted again";

    const QString shown = Palette::shared().theme().name;
    QString other;
    // Takes the first theme that differs from the one shown, so the test does not depend on which
    // theme is the default or on the order of the list.
    for (const ProtoTheme& theme : ThemeSets::allThemes())
        if (theme.name != shown) {
            other = theme.name;
            break;
        }
    // With a single theme in the list nothing could be adopted, and the checks below would mean
    // nothing.
    ASSERT_FALSE(other.isEmpty());
    // Drops the fraction of a second, for example 10:15:30.678 becomes 10:15:30.000, so the exact
    // comparison below does not depend on milliseconds surviving storage.
    const QDateTime phoneTime = future.addMSecs(-future.time().msec());
    Preferences::adoptTheme(other, phoneTime);
    // Adoption has to change the palette on screen as well as the two stored values.
    EXPECT_EQ(Palette::shared().theme().name, other);
    EXPECT_EQ(Preferences::theme(), other);
    EXPECT_EQ(Preferences::themePickedAt(), phoneTime) << "the phone's time is stored as given, even ahead";
    EXPECT_TRUE(journal().contains(QStringLiteral("состояние · связка: цвет с телефона - ") + other)) << journal().join('\n').toStdString();
}

TEST_F(SettingsTest, TheRowLayoutPutsTheControlBesideOrUnderTheTexts) {
    // The first two fields are the input, the rest the expected placement; proposed is the row's
    // width and ideal the width the control would like.
    struct Case {
        double proposed;
        double ideal;
        bool side;
        double textWidth;
        double controlX;
        double controlWidth;
        double height;
    };
    // Texts 40 high at any width, controls 30 high.
    const std::vector<Case> cases{
        {0, 556, true, 764 - 556 - 28, 764 - 556, 556, 40},
        {764, 556, true, 764 - 556 - 28, 208, 556, 40},
        {764, 557, false, 764, 764 - 557, 557, 40 + 12 + 30},
        {300, 400, false, 300, 0, 300, 40 + 12 + 30},
        {208, 0, true, 208 - 28, 208, 0, 40},
        {207, 0, false, 207, 207, 0, 40 + 12},
    };
    // The control stays beside the texts while they keep at least 180 after a gap of 28. 764 - 556
    // - 28 is exactly 180 and stays beside; an ideal of 557 leaves 179 and goes under. With no
    // control the same edge lies between 208 and 207. A proposed width of 0 is laid out as 764.
    for (const Case& c : cases) {
        // An absent control is modelled as zero wide and zero high. In the 207 case it still goes
        // under the texts, and the gap of 12 is counted, giving 52.
        const double controlHeight = c.ideal > 0 ? 30 : 0;
        // The callback gives the texts' height for a width; a constant 40 keeps the expected
        // heights free of font metrics.
        const auto p = SettingsRowLayout::place(c.proposed, c.ideal, controlHeight, [](double) { return 40.0; });
        EXPECT_EQ(p.sideBySide, c.side) << c.proposed << " " << c.ideal;
        EXPECT_DOUBLE_EQ(p.textWidth, c.textWidth) << c.proposed << " " << c.ideal;
        // Under the texts the control is set to the right edge: 764 - 557 = 207. One wider than
        // the row, 400 in 300, starts at 0 and is cut to 300.
        EXPECT_DOUBLE_EQ(p.controlX, c.controlX);
        EXPECT_DOUBLE_EQ(p.controlY, c.side ? 0 : 40 + 12);
        EXPECT_DOUBLE_EQ(p.controlWidth, c.controlWidth);
        // Beside each other the row is as high as the taller part, here 40; one under the other it
        // is 40 + 12 + 30 = 82.
        EXPECT_DOUBLE_EQ(p.height, c.height);
    }
}

TEST_F(SettingsTest, TheModelRowsFollowTheirPhases) {
    using SettingsRules::StatusRow;
    // The expected detail is taken from the failure itself, so the test checks that its text is
    // passed on without fixing the wording.
    const auto failure = BatchTranscriptionRuntimeFailure::sessionEnded();
    const QString fixed = QStringLiteral("large-v3 turbo. Расшифровываю встречи на этом компьютере.");
    EXPECT_EQ(SettingsRules::meetingModel(BatchTranscriptionRuntimeState::idle(), "Не подготовлена", ""),
              (StatusRow{fixed, "Не подготовлена", "warn", "Подготовить", true}));
    // While preparing, the progress text replaces the fixed description and the button stays
    // visible but disabled, so a second preparation cannot be started from the row.
    EXPECT_EQ(SettingsRules::meetingModel(BatchTranscriptionRuntimeState::preparing({}), "Скачиваю 4%", "Скачиваю"),
              (StatusRow{"Скачиваю", "Скачиваю 4%", "warn", "Подготовить", false}));
    EXPECT_EQ(SettingsRules::meetingModel(BatchTranscriptionRuntimeState::ready(), "Готова", ""),
              (StatusRow{fixed, "Готова", "good", "Проверить", true}));
    EXPECT_EQ(SettingsRules::meetingModel(BatchTranscriptionRuntimeState::failed(failure), "Остановилась", ""),
              (StatusRow{failure.errorDescription(), "Остановилась", "warn", "Подготовить", true}));

    using Kind = ParakeetState::Phase::Kind;
    // Each tuple holds phase, tone, button and whether it is enabled. Unlike the meeting model, a
    // failure here keeps the neutral tone, and a ready model has no button at all.
    const std::vector<std::tuple<Kind, QString, QString, bool>> dictation{
        {Kind::unknown, "neutral", "Подготовить", true},  {Kind::downloading, "neutral", "Подготовить", false},
        {Kind::loading, "neutral", "Подготовить", false}, {Kind::failed, "neutral", "Подготовить", true},
        {Kind::ready, "good", "", false}};
    for (const auto& [kind, tone, button, enabled] : dictation) {
        const StatusRow row = SettingsRules::dictationModel({kind, std::nullopt, {}}, QStringLiteral("x"));
        EXPECT_EQ(row.tone, tone);
        EXPECT_EQ(row.button, button);
        EXPECT_EQ(row.buttonEnabled, enabled) << int(kind);
    }

    // The voice's phase comes as text with a separate progress flag. The rows with progress and
    // the ready row have no button; a missing model offers the download, a downloaded or failed
    // one the preparation.
    const std::vector<std::tuple<QString, bool, QString, QString>> voice{
        {"modelMissing", false, "neutral", "Скачать"}, {"downloading", true, "neutral", ""},
        {"loading", true, "neutral", ""},              {"failed", false, "neutral", "Подготовить"},
        {"downloaded", false, "neutral", "Подготовить"}, {"ready", false, "good", ""}};
    for (const auto& [runtime, progress, tone, button] : voice) {
        const StatusRow row = SettingsRules::voiceModel(runtime, QStringLiteral("x"), progress, QString());
        EXPECT_EQ(row.tone, tone) << runtime.toStdString();
        EXPECT_EQ(row.button, button) << runtime.toStdString();
    }
    // A failure's own message takes the place of the general description.
    EXPECT_EQ(SettingsRules::voiceModel("failed", "Ошибка", false, "Сеть пропала").detail, "Сеть пропала");
    // The Linux voice is a Piper voice of 65 MB, not the Mac's model of a gigabyte; the development
    // server's meeting model is its test model, not large-v3 turbo.
    EXPECT_EQ(SettingsRules::voiceModel("modelMissing", "x", false, QString()).detail,
              "Голос синтезируется на этом компьютере. Модель около 65 мегабайт, скачивается один раз.");
    // The last argument marks the development server; it changes only the first sentence about the
    // model, and the second stays the same.
    EXPECT_EQ(SettingsRules::meetingModel(BatchTranscriptionRuntimeState::ready(), "Готова", "", true).detail,
              "Тестовая модель сервера разработки, не large-v3 turbo. Расшифровываю встречи на этом компьютере.");
    const ParakeetState::Phase ready{Kind::ready, std::nullopt, {}};
    EXPECT_EQ(SettingsRules::dictationModel(ready, "Готова", false).detail,
              "Parakeet v3 для коротких фраз. Работает на этом компьютере и поддерживает русский.");
    EXPECT_EQ(SettingsRules::dictationModel(ready, "Готова", true).detail,
              "Тестовая модель сервера разработки, не Parakeet v3. Работает на этом компьютере.");

    EXPECT_EQ(SettingsRules::everyProgram(true).status, "Разрешено");
    EXPECT_TRUE(SettingsRules::everyProgram(true).button.isEmpty()) << "no button in an X11 session";
    EXPECT_EQ(SettingsRules::everyProgram(false).status, "Нет доступа");
    EXPECT_EQ(SettingsRules::everyProgram(false).button, "Разрешить");
}

TEST_F(SettingsTest, TheWatchedFolderRowAndTheProfileLine) {
    using SettingsRules::WatchRow;
    // The arguments are folder, watching, error, time of the last find and home folder. An empty
    // folder gives the invitation and a single button.
    EXPECT_EQ(SettingsRules::watchedFolder("", false, "", "", "/home/u"),
              (WatchRow{"Диктофон и Zoom складывают записи в одно место - всё новое там можно разбирать само.",
                        "Выключено", "neutral", {"Выбрать"}}));
    // The home prefix is shortened, /home/u/Zoom to ~/Zoom, and the time is joined after the path.
    EXPECT_EQ(SettingsRules::watchedFolder("/home/u/Zoom", true, "", "09:41", "/home/u"),
              (WatchRow{"~/Zoom · последняя находка в 09:41", "Слежу", "good", {"Другая папка", "Не следить"}}));
    // An error text wins over the folder's path in the detail and puts a retry before the two
    // usual buttons.
    EXPECT_EQ(SettingsRules::watchedFolder("/home/u/Zoom", false, "Папки нет", "", "/home/u"),
              (WatchRow{"Папки нет", "Ошибка", "warn", {"Повторить", "Другая папка", "Не следить"}}));

    using SettingsRules::ProfileLine;
    // The first flag means working without an account: the address passed along with it is
    // ignored, and the letter is S.
    EXPECT_EQ(SettingsRules::profile(true, "a@b.ru"),
              (ProfileLine{"S", "Без аккаунта", "Всё лежит на этом компьютере"}));
    // Spaces and tabs around the address are trimmed before the first letter is taken, otherwise
    // the letter would be blank.
    EXPECT_EQ(SettingsRules::profile(false, " \tanna@b.ru "),
              (ProfileLine{"A", "anna@b.ru", "Вход выполнен на этом компьютере"}));
    // An address of spaces alone counts as none after trimming and gets the general title.
    EXPECT_EQ(SettingsRules::profile(false, "  ").title, "Аккаунт SORVEL");
    // The letter is raised by Unicode rules, so Cyrillic works as well as Latin.
    EXPECT_EQ(SettingsRules::profile(false, "юля@почта.рф").letter, "Ю");
}

TEST_F(SettingsTest, FactsAndViewsTakeTheRussianPlural) {
    // The last digit picks the form: 1 and 21 take "факт", 2 and 22 "факта", 5 and 25 "фактов".
    // Numbers ending in 11 are the exception, so 11 and 111 take "фактов" despite their last
    // digit. For views only 2 and 22 differ, with "раза".
    const std::vector<std::tuple<int, const char*, const char*>> cases{
        {1, "1 факт", " · открывали 1 раз"},         {2, "2 факта", " · открывали 2 раза"},
        {5, "5 фактов", " · открывали 5 раз"},       {11, "11 фактов", " · открывали 11 раз"},
        {21, "21 факт", " · открывали 21 раз"},      {22, "22 факта", " · открывали 22 раза"},
        {25, "25 фактов", " · открывали 25 раз"},    {111, "111 фактов", " · открывали 111 раз"}};
    for (const auto& [n, facts, views] : cases) {
        EXPECT_EQ(SettingsRules::facts(n), QString::fromUtf8(facts));
        EXPECT_EQ(SettingsRules::views(n), QString::fromUtf8(views));
    }
    EXPECT_EQ(SettingsRules::memorySourceLine("4 мар", 3), "4 мар · 3 факта");
    EXPECT_EQ(SettingsRules::memorySourceLine("", 21), "21 факт") << "a source without a time shows its count";
    EXPECT_EQ(SettingsRules::publicLinkLine("https://sorvel.ru/s/ab12", 3), "sorvel.ru/s/ab12 · открывали 3 раза");
    EXPECT_EQ(SettingsRules::publicLinkLine("https://x.ru/?next=https://y.ru", 12), "x.ru/?next=y.ru · открывали 12 раз")
        << "every occurrence of the scheme goes";
}

// 2 GB of sparse files and 5 000 small ones: the measure runs on a pool thread, never the main one.
TEST_F(SettingsTest, TheFolderSizeIsMeasuredOffTheMainThread) {
    const QString root = home.path() + QStringLiteral("/Recordings");
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/S-big")));
    for (int i = 0; i < 2; ++i) {
        QFile sparse(root + QStringLiteral("/S-big/track%1.caf").arg(i));
        ASSERT_TRUE(sparse.open(QIODevice::WriteOnly));
        // Growing an empty file sets its length to 1 GiB without writing data, so on a file system
        // with sparse files it costs almost no space or time.
        ASSERT_TRUE(sparse.resize(qint64(1) << 30));
    }
    // 50 folders of 100 files with 4 bytes each make 5000 files and 20000 bytes, spread over
    // nested folders so that the walk must go down into them.
    for (int folder = 0; folder < 50; ++folder) {
        const QString session = root + QStringLiteral("/S-%1").arg(folder);
        ASSERT_TRUE(QDir().mkpath(session));
        for (int i = 0; i < 100; ++i) {
            QFile small(session + QStringLiteral("/%1.txt").arg(i));
            ASSERT_TRUE(small.open(QIODevice::WriteOnly));
            small.write("1234");
        }
    }
    FolderSize size;
    bool measured = false;
    QObject::connect(&size, &FolderSize::measured, [&measured] { measured = true; });
    // Returns at once; the result is announced by the measured signal, which is connected
    // beforehand so that it cannot be missed.
    size.refresh(root);
    EXPECT_FALSE(size.bytes()) << "refresh returns before the walk";
    test::waitUntil([&measured] { return measured; }, std::chrono::seconds(60));
    // The optional is empty until a measure has finished, which keeps "not known yet" apart from a
    // folder of 0 bytes; it must be checked before it is read.
    ASSERT_TRUE(size.bytes());
    // 2147483648 + 20000 = 2147503648: lengths are summed, not occupied blocks. The qint64 is
    // needed because 2 << 30 is one past the largest 32-bit int.
    EXPECT_EQ(*size.bytes(), (qint64(2) << 30) + 5000 * 4);
    // A folder that does not exist measures as 0 instead of failing; this static call returns its
    // result directly.
    EXPECT_EQ(FolderSize::measure(root + QStringLiteral("/none")), 0);
}

} // namespace
