// The captions' derived texts, the menu item, the short messages, the assistant's live consent
// and the panel's window.

#include "CaptionsFixture.h"
#include "SorvelModelMirror/ModelMirrorDownloader.h"
#include "SorvelProto/Captions/LiveCaptionsMenuItem.h"
#include "SorvelProto/Captions/Panel/CaptionsText.h"
#include "SorvelProto/Dictation/DictationEngine.h"
#include "SorvelProto/Transcription/BatchTranscriptionRuntime.h"
#include "SorvelWhisper/DictationError.h"
#include "SorvelWhisper/DictationNoSpeechError.h"
#include "SorvelWhisper/DictationSignalError.h"
#include "SorvelWhisper/WhisperError.h"
#include "SorvelWhisper/WhisperLocalTranscriber.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QtQml/qqmlextensionplugin.h>
#include <limits>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_CaptionsPlugin)

namespace sorvel::test {
namespace {

using proto::AgentLiveConsent;
using proto::AgentLiveSource;
using proto::BatchTranscriptionRuntimeState;
using proto::LiveCaptions;

TEST(LiveCaptionsRulesTest, VisibleTextIsTheNewest400CharactersOfSettledAndDraft) {
    const QString a394 = QString(394, QLatin1Char('a'));
    const QString accented = QStringLiteral("е\u0301"); // one character of two code units
    const std::vector<std::tuple<QString, QString, QString>> cases{
        {"", "", ""},
        {"Готово.", "", "Готово."},
        {"", "черновик", "черновик"},
        {"Готово.", "черновик", "Готово. черновик"},
        {a394, "bcdef", a394 + " bcdef"},
        // 401 characters: the first goes.
        {"a" + a394, "bcdef", a394 + " bcdef"},
        // Characters, not code units: 400 of them in 401 units stay whole.
        {"x" + a394, "bcd" + accented, "x" + a394 + " bcd" + accented},
    };
    for (const auto& [settled, draft, visible] : cases)
        EXPECT_EQ(LiveCaptions::visible(settled, draft), visible) << settled.left(10).toStdString();
}

TEST(LiveCaptionsRulesTest, TheClockCountsWholeMinutesAndSeconds) {
    const std::vector<std::pair<double, const char*>> cases{
        {0, "00:00"},      {59.9, "00:59"}, {61, "01:01"},
        {3725, "62:05"},   {-3, "00:00"},   {std::numeric_limits<double>::quiet_NaN(), "00:00"},
        {6000.5, "100:00"}};
    for (const auto& [elapsed, clock] : cases)
        EXPECT_EQ(LiveCaptions::clock(elapsed), QString::fromUtf8(clock)) << elapsed;
}

TEST(LiveCaptionsRulesTest, CountsTitlesAndLabels) {
    const std::vector<std::pair<int, const char*>> counts{
        {1, "1 знак"},   {3, "3 знака"},      {5, "5 знаков"},   {11, "11 знаков"},
        {21, "21 знак"}, {112, "112 знаков"}, {25, "25 знаков"}, {1004, "1004 знака"}};
    for (const auto& [n, text] : counts)
        EXPECT_EQ(LiveCaptions::characterCount(n), QString::fromUtf8(text));

    EXPECT_EQ(LiveCaptions::stamp(QDateTime(QDate(2026, 12, 14), QTime(20, 41))),
              QStringLiteral("14 декабря, 20:41"));
    EXPECT_EQ(LiveCaptions::stamp(QDateTime(QDate(2027, 5, 1), QTime(9, 5))), QStringLiteral("1 мая, 09:05"));

    EXPECT_EQ(proto::CaptionsText::line(QString()), QStringLiteral("Слушаю"));
    EXPECT_EQ(proto::CaptionsText::line(QStringLiteral("Привет")), QStringLiteral("Привет"));
    EXPECT_EQ(proto::CaptionsText::consentLabel(true), QStringLiteral("AI ВИДИТ · ВЫКЛЮЧИТЬ"));
    EXPECT_EQ(proto::CaptionsText::consentLabel(false), QStringLiteral("AI НЕ ВИДИТ"));
    EXPECT_EQ(proto::CaptionsText::panelOrigin(QRect(0, 27, 1920, 1053)), QPoint(600, 27 + 1053 - 72 - 132));
    EXPECT_EQ(proto::CaptionsText::panelOrigin(QRect(1920, 0, 1281, 1024)), QPoint(1920 + 281, 1024 - 204));
}

TEST(LiveCaptionsRulesTest, TheMenuItemsTitleFollowsCaptionsAndTheMeetingModel) {
    using S = BatchTranscriptionRuntimeState;
    const QString unavailable = QStringLiteral("Живые субтитры (недоступны, пока загружена модель встреч)");
    // Running, the meeting model's state, whether work keeps it.
    const std::vector<std::tuple<bool, S, bool, QString>> cases{
        {false, S::idle(), false, QStringLiteral("Живые субтитры")},
        {false, S::failed(proto::BatchTranscriptionRuntimeFailure::notReady()), false,
         QStringLiteral("Живые субтитры")},
        {false, S::preparing({}), true, unavailable},
        {false, S::ready(), true, unavailable},
        // A model left ready after the last processing is let go for the captions.
        {false, S::ready(), false, QStringLiteral("Живые субтитры")},
        {true, S::ready(), true, QStringLiteral("Убрать живые субтитры")},
        {true, S::idle(), false, QStringLiteral("Убрать живые субтитры")},
    };
    for (const auto& [running, state, kept, title] : cases)
        EXPECT_EQ(proto::LiveCaptionsMenuItem::title(running, state, kept), title);
}

TEST(DictationEngineTest, ShortMessagesOfErrors) {
    using whisper::DictationError;
    const QString longText = QString(200, QChar(u'ж'));
    const std::vector<std::pair<std::exception_ptr, QString>> cases{
        {std::make_exception_ptr(whisper::DictationNoSpeechError::automaticStop()), "Не расслышал"},
        {std::make_exception_ptr(whisper::DictationSignalError::nonFiniteSample()), "Сбой распознавания"},
        {std::make_exception_ptr(DictationError::microphoneDenied()), "Нет доступа к микрофону"},
        {std::make_exception_ptr(DictationError::microphoneBusy()), "Микрофон занят записью"},
        {std::make_exception_ptr(DictationError::alreadyRunning()), "Диктовка уже идёт"},
        {std::make_exception_ptr(DictationError::notRecording()), "Диктовка не начиналась"},
        {std::make_exception_ptr(DictationError::noSpeech()), "Не расслышал"},
        {std::make_exception_ptr(DictationError::failed(QStringLiteral("x"))), "Сбой распознавания"},
        {std::make_exception_ptr(ForeignError(QStringLiteral("d"), 1, longText)), longText.left(90)},
        {std::make_exception_ptr(
             whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::liveCaptions)),
         whisper::WhisperError::runtimeBusy(whisper::WhisperRuntimeActivity::liveCaptions)
             .userText()
             .left(90)},
        {std::make_exception_ptr(std::runtime_error("Out of Memory")),
         "Не хватило памяти на такую длинную запись"},
        {std::make_exception_ptr(std::runtime_error("model load was Cancelled")), "Разбор отменён"},
        {std::make_exception_ptr(whisper::CancellationError()), "Разбор отменён"},
        {std::make_exception_ptr(std::runtime_error("bad MODEL")), "Модель распознавания не загрузилась"},
        {std::make_exception_ptr(std::runtime_error("no audio stream")),
         "Не смог прочитать звук этого файла"},
        {std::make_exception_ptr(std::runtime_error("boom")), "Сбой распознавания - подробности в журнале"},
        {std::make_exception_ptr(42), "Сбой распознавания - подробности в журнале"},
    };
    for (const auto& [error, text] : cases)
        EXPECT_EQ(proto::DictationEngine::shortMessage(error), text);
}

TEST(AgentLiveConsentTest, EveryChangeOfSourcesStartsAConsentSessionWithoutAGrant) {
    AgentLiveConsent consent;
    const AgentLiveSource captions{AgentLiveSource::Kind::captions, QStringLiteral("a")};
    const AgentLiveSource recording{AgentLiveSource::Kind::recording, QStringLiteral("r")};
    int changes = 0;
    QObject::connect(&consent, &AgentLiveConsent::grantChanged, [&] { ++changes; });
    // Asked and allowed at once, as the consent card does.
    const auto grant = [&] {
        const auto asked = consent.request();
        return asked && consent.allow(*asked);
    };
    EXPECT_FALSE(grant());
    EXPECT_FALSE(consent.isAllowed()) << "a grant without a session";

    consent.begin(recording);
    const auto first = consent.session();
    ASSERT_TRUE(first);
    const auto asked = consent.request();
    ASSERT_TRUE(asked);
    EXPECT_TRUE(consent.hasPendingRequest());
    EXPECT_TRUE(consent.allow(*asked));
    EXPECT_TRUE(consent.isAllowed());
    EXPECT_FALSE(consent.hasPendingRequest());
    consent.begin(recording);
    EXPECT_EQ(consent.session(), first);
    EXPECT_TRUE(consent.isAllowed());

    // A grant for a recording does not carry over to the captions that start.
    consent.begin(captions);
    EXPECT_NE(consent.session(), first);
    EXPECT_FALSE(consent.isAllowed());
    EXPECT_TRUE(grant());
    consent.end(captions);
    EXPECT_FALSE(consent.isAllowed());
    EXPECT_TRUE(consent.session());
    consent.end(captions);
    consent.end(recording);
    EXPECT_FALSE(consent.session());
    EXPECT_TRUE(consent.sources().isEmpty());

    consent.begin(captions);
    EXPECT_TRUE(grant());
    consent.withdraw();
    EXPECT_FALSE(consent.isAllowed());
    EXPECT_EQ(changes, 6);
}

TEST_F(CaptionsTest, ThePanelIsAFocuslessFloatingWindowAboveTheBottomOfTheScreen) {
    make();
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    window.show(captions.get(), &consent);
    QQuickWindow* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    const Qt::WindowFlags flags = panel->flags();
    for (const Qt::WindowType flag :
         {Qt::Tool, Qt::WindowStaysOnTopHint, Qt::FramelessWindowHint, Qt::WindowDoesNotAcceptFocus})
        EXPECT_TRUE(flags.testFlag(flag)) << flag;
    EXPECT_EQ(panel->size(), QSize(720, 132));
    EXPECT_EQ(panel->position(), proto::CaptionsText::panelOrigin(screen->availableGeometry()));
    EXPECT_EQ(panel->color().alpha(), 0);

    window.show(captions.get(), &consent);
    EXPECT_EQ(window.panel(), panel);
    window.close();
    EXPECT_EQ(window.panel(), nullptr);
}

TEST_F(CaptionsTest, TheMenuItemTogglesCaptions) {
    whisper::WhisperLocalTranscriber transcriber{
        whisper::WhisperRuntimeConfiguration::approvedBatch(false),
        whisper::WhisperModelDownloader::live(mirror::ModelMirrorDownloader::live(std::chrono::seconds(12)))};
    proto::BatchTranscriptionRuntime runtime(transcriber);
    make();
    proto::LiveCaptionsMenuItem item(*captions, runtime);
    QStringList titles;
    QObject::connect(&item, &proto::LiveCaptionsMenuItem::titleChanged, [&] { titles.append(item.title()); });
    EXPECT_EQ(item.title(), QStringLiteral("Живые субтитры"));
    item.toggle();
    EXPECT_TRUE(captions->running());
    item.toggle();
    settle();
    EXPECT_FALSE(captions->running());
    EXPECT_EQ(titles,
              (QStringList{QStringLiteral("Убрать живые субтитры"), QStringLiteral("Живые субтитры")}));
}

} // namespace
} // namespace sorvel::test
