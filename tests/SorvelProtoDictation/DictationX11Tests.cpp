// Dictation from the key to a focused field with the application's own pieces, on a private X
// server and a private sound server: XTest holds Ctrl+Alt while the pipe-source microphone plays
// speech, the fixture transducer from the loopback mirror recognises it, and the paste lands in a
// text field of ours that has the keyboard.

#include "Dictation/Dictation.h"
#include "Dictation/DictationHotkey.h"
#include "Shell/ProtoApp.h"
#include "Widget/DictationWidgetController.h"
#include "ParakeetFixture.h"
#include "SpeechFiles.h"
#include "support/PulseAudioFixture.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

Q_IMPORT_QML_PLUGIN(Sorvel_DesignSystemPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_Proto_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Sorvel_ProtoPlugin)

namespace sorvel::test {
namespace {

using proto::Dictation;
using proto::DictationHotkey;
using proto::DictationWidgetController;
using proto::ParakeetState;
using proto::SystemDictationPhase;

// A window of ours with one text field that holds the keyboard.
class FieldWindow {
public:
    FieldWindow() {
        QQmlComponent component(&m_engine);
        component.setData("import QtQuick\nimport QtQuick.Controls\n"
                          "Window { width: 420; height: 80; visible: true\n"
                          "  property alias text: field.text\n"
                          "  property alias fieldFocused: field.activeFocus\n"
                          "  TextField { id: field; anchors.fill: parent; focus: true } }",
                          QUrl(QStringLiteral("memory:/Field.qml")));
        waitUntil([&] { return !component.isLoading(); });
        m_root.reset(component.create());
        EXPECT_NE(m_root, nullptr) << component.errorString().toStdString();
    }

    [[nodiscard]] QQuickWindow* window() const { return qobject_cast<QQuickWindow*>(m_root.get()); }
    [[nodiscard]] QString text() const { return m_root->property("text").toString(); }
    [[nodiscard]] bool focused() const { return m_root->property("fieldFocused").toBool(); }

private:
    QQmlEngine m_engine;
    std::unique_ptr<QObject> m_root;
};

// The application's shared instances, as the running application has them; they live as long as
// the process, so this executable holds only this test.
class DictationOnTheDesktopTest : public ParakeetTest {
protected:
    DictationOnTheDesktopTest()
        : x(XOpenDisplay(nullptr)) {
        // The pill and the permission screen are the application's: its hooks show them.
        proto::ProtoApp::fillHooks();
    }
    ~DictationOnTheDesktopTest() override {
        if (x) XCloseDisplay(x);
    }

    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(x, XKeysymToKeycode(x, sym), down ? True : False, CurrentTime);
        XSync(x, False);
    }
    [[nodiscard]] Window inputFocus() const {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(x, &focused, &revert);
        return focused;
    }
    [[nodiscard]] static SystemDictationPhase::Kind phase() { return Dictation::shared().systemPhase().kind; }

    PulseAudioFixture pulse;
    Display* x;
};

TEST_F(DictationOnTheDesktopTest, HoldingCtrlAltPutsTheSpokenTextIntoTheFocusedField) {
    ASSERT_NE(x, nullptr);
    prepared(ParakeetState::shared());
    ASSERT_EQ(ParakeetState::shared().phase().kind, ParakeetState::Phase::Kind::ready);
    // Two seconds of speech and half a second of silence, as the pipe source reads them.
    const QString speech = SpeechFiles::convert(
        QStringLiteral("dictation-desktop-speech-48k.wav"),
        {QStringLiteral("-t"), QStringLiteral("2"), QStringLiteral("-i"), SpeechFiles::meeting().path,
         QStringLiteral("-af"), QStringLiteral("apad=pad_dur=0.5"), QStringLiteral("-ar"), QStringLiteral("48000"),
         QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")});

    FieldWindow field;
    ASSERT_NE(field.window(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return field.window()->isExposed(); }));
    XSetInputFocus(x, Window(field.window()->winId()), RevertToParent, CurrentTime);
    XSync(x, False);
    ASSERT_TRUE(waitUntil([&] { return field.focused(); }));
    const Window focused = inputFocus();
    ASSERT_EQ(focused, Window(field.window()->winId()));
    QGuiApplication::clipboard()->setText(QStringLiteral("старое"));

    DictationHotkey::shared().install();
    ASSERT_TRUE(DictationHotkey::shared().listeningEverywhere());
    key(XK_Control_L, true);
    key(XK_Alt_L, true);
    ASSERT_TRUE(waitUntil([] { return phase() == SystemDictationPhase::Kind::recording; }, std::chrono::seconds(20)))
        << dictationJournal().join('\n').toStdString();
    pulse.feedFile(speech);
    const auto pressed = std::chrono::steady_clock::now();

    DictationWidgetController& pill = DictationWidgetController::shared();
    ASSERT_TRUE(waitUntil([&] { return pill.window() && pill.window()->isExposed(); }));
    spin(std::chrono::milliseconds(100));
    XSync(x, False);
    EXPECT_EQ(inputFocus(), focused) << "the pill took the keyboard";
    EXPECT_TRUE(field.focused());

    // Held for about two seconds of speech.
    spin(std::chrono::milliseconds(2200) -
         std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - pressed));
    key(XK_Alt_L, false);
    key(XK_Control_L, false);
    ASSERT_TRUE(waitUntil([&] { return !field.text().isEmpty(); }, std::chrono::seconds(60)))
        << dictationJournal().join('\n').toStdString();
    ASSERT_TRUE(waitUntil([] { return phase() == SystemDictationPhase::Kind::idle; }));
    EXPECT_EQ(field.text(), field.text().trimmed());
    EXPECT_EQ(inputFocus(), focused);
    EXPECT_TRUE(Dictation::shared().landedText().startsWith(QStringLiteral("Вставил в ")))
        << Dictation::shared().landedText().toStdString();

    const QStringList lines = dictationJournal();
    const auto has = [&](const QString& pattern) {
        const QRegularExpression line(pattern, QRegularExpression::UseUnicodePropertiesOption);
        return std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return line.match(l).hasMatch(); });
    };
    EXPECT_TRUE(has(QStringLiteral("диктовка: старт записи$")))
        << lines.join('\n').toStdString();
    EXPECT_TRUE(has(QStringLiteral("диктовка: захват пошёл через \\d+ мс$")));
    EXPECT_TRUE(has(QStringLiteral("диктовка: расшифровано знаков [1-9]\\d*$")));
    EXPECT_TRUE(has(QStringLiteral("диктовка: вставил в .+, знаков [1-9]\\d*$")));
    // The dictated words themselves never reach the journal.
    if (field.text().size() >= 8) {
        EXPECT_FALSE(journal().join('\n').contains(field.text()));
    }

    EXPECT_TRUE(waitUntil([] { return QGuiApplication::clipboard()->text() == QStringLiteral("старое"); }))
        << "the clipboard holds " << QGuiApplication::clipboard()->text().toStdString();
}

} // namespace
} // namespace sorvel::test
