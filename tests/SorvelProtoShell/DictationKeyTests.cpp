// The dictation key's rules on a real `Dictation` over a scripted client, with the clock in the
// test's hand: press, release, taps, keys typed over a dictation, side keys, capture; and the
// combination's stored form, the pill's width and the insertion's decisions as tables.

#include "Dictation/Dictation.h"
#include "Dictation/DictationHotkey.h"
#include "Dictation/DictationInsert.h"
#include "Widget/DictationWidgetController.h"
#include "Dictation/HotCombo.h"
#include "Dictation/SystemHotkey.h"
#include "ShellFixture.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace sorvel;
using namespace sorvel::proto;

namespace {

using Type = DictationKeyEvent::Type;
using Kind = SystemDictationPhase::Kind;
// Short names so a test can write a combination as a bitwise OR. The stored values further down
// show the bits: shift is 0x20000, alt 0x80000, and 0x120000 restores as shift | super.
constexpr std::uint32_t ctrl = HotCombo::control, alt = HotCombo::option, shift = HotCombo::shift,
                        super = HotCombo::command;

// Both objects under test read the clock through a lambda over `now`, so time moves for them only
// when a test assigns it. Pill callbacks append their name to one list, which lets a test check
// order as well as presence.
class DictationKeyTest : public test::ShellTest {
protected:
    DictationKeyTest()
        : dictation(
              {[](whisper::DictationSessionID, std::stop_token) -> QCoro::Task<> { co_return; },
               [](whisper::DictationSessionID) -> QCoro::Task<QString> { co_return QStringLiteral("привет"); },
               [](whisper::DictationSessionID) -> QCoro::Task<bool> { co_return true; }},
              {[] { return true; },
               [](QString) -> QCoro::Task<SystemDictationDelivery> {
                   // The scripted delivery reports a paste into "Editor"; that name comes back in
                   // `landedText()` as "Вставил в Editor".
                   co_return SystemDictationDelivery{SystemDictationDelivery::Kind::pasted, QStringLiteral("Editor")};
               }},
              {[] {}, [] {}, [] {}, [] {}}, [this] { return now; })
        , hotkey(dictation, {[this] { pill.append("show"); }, [this] { pill.append("hide"); },
                             [this] { pill.append("linger"); }},
                 [this] { return now; }, &system) {}

    // `flags` is the whole set of modifiers held after the change and `key` is the one key that
    // changed, so a release is sent as a call with fewer flags.
    void modifiers(std::uint32_t flags, std::uint16_t key = 59) {
        hotkey.handle({Type::flagsChanged, key, flags, {}});
    }
    // The event takes its characters as a callable; the lambda captures the string by value, so it
    // doesn't depend on this call's argument staying alive.
    void typed(std::uint16_t key, std::uint32_t flags = 0, QString characters = {}) {
        hotkey.handle({Type::keyDown, key, flags, [characters] { return characters; }});
    }
    // Matches by substring over the whole journal of the test, so a prefix such as "диктовка:
    // нажали" counts presses of any combination, and counts add up from one step to the next.
    [[nodiscard]] int linesWith(const QString& text) const {
        return int(journal().filter(text).size());
    }
    [[nodiscard]] bool idle() const { return dictation.systemPhase().kind == Kind::idle; }

    double now = 0;
    QStringList pill;
    // No server behind it: only a combination with a key would reach one.
    SystemHotkey system{QStringLiteral(":none")};
    // Declared before `hotkey`, as `system` is: members are built in declaration order, and the
    // hotkey's constructor takes both. Destruction runs in reverse, so the hotkey goes first.
    Dictation dictation;
    DictationHotkey hotkey;
};

TEST_F(DictationKeyTest, AHoldShowsThePillAndTheReleasePastesThenLingers) {
    // Half of the default Ctrl Alt starts nothing; the second modifier does.
    modifiers(ctrl);
    EXPECT_TRUE(idle());
    modifiers(ctrl | alt, 58);
    EXPECT_FALSE(idle());
    EXPECT_EQ(linesWith("диктовка: нажали Ctrl Alt"), 1);
    // Waited for, not checked at once: the pill is shown some time after the press, which is why a
    // tap can end without it.
    ASSERT_TRUE(test::waitUntil([&] { return pill.contains("show"); }));
    // Repeated changes while held start nothing new.
    modifiers(ctrl | alt, 58);
    EXPECT_EQ(linesWith("диктовка: нажали"), 1);

    now = 1.0;
    // Letting go of Alt alone is enough to end the hold, though Ctrl is still down.
    modifiers(ctrl, 58);
    EXPECT_EQ(linesWith("диктовка: отпустили"), 1);
    ASSERT_TRUE(test::waitUntil([&] { return pill.contains("linger"); })) << pill.join(',').toStdString();
    // The whole list is compared, so a `hide` anywhere in a completed dictation would fail here.
    EXPECT_EQ(pill, QStringList({"show", "show", "linger"}));
    EXPECT_EQ(dictation.landedText(), "Вставил в Editor");
    EXPECT_TRUE(idle());
}

TEST_F(DictationKeyTest, ATapOrAKeyTypedOverItCancels) {
    modifiers(ctrl | alt);
    // 0.2 after the press counts as a tap: the dictation is cancelled and no release line is
    // written. The hold in the test above lasted 1.0.
    now = 0.2;
    modifiers(alt);
    EXPECT_EQ(linesWith("диктовка: отпустили"), 0);
    EXPECT_EQ(pill, QStringList({"hide"}));
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    // Real time, not `now`: a show still pending from the cancelled press would have arrived by
    // then.
    test::spin(std::chrono::milliseconds(400));
    EXPECT_FALSE(pill.contains("show"));

    pill.clear();
    modifiers(ctrl | alt);
    typed(0, ctrl | alt, "a");
    EXPECT_EQ(linesWith("диктовка: отменил - нажали обычную клавишу поверх"), 1);
    EXPECT_EQ(pill, QStringList({"hide"}));
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));
    // Keys typed with no dictation running cancel nothing and say nothing.
    typed(0);
    // Still the one line from the cancel above.
    EXPECT_EQ(linesWith("диктовка: отменил"), 1);
}

TEST_F(DictationKeyTest, ExtraModifiersNeitherStartNorEndButTheCombinationsOwnDo) {
    modifiers(ctrl | alt | shift);
    EXPECT_FALSE(idle());
    now = 1;
    // Shift goes up, but Ctrl and Alt are both still held, so the dictation runs on.
    modifiers(ctrl | alt, 56);
    EXPECT_FALSE(idle());
    EXPECT_EQ(linesWith("диктовка: отпустили"), 0);
    modifiers(ctrl, 58);
    EXPECT_EQ(linesWith("диктовка: отпустили"), 1);
}

TEST_F(DictationKeyTest, OneSidesKeyAloneCountsAndAKeyedCombinationLeavesModifiersToTheHotKey) {
    HotCombo right;
    right.flags = super;
    // With a side set, the key code decides as well as the flag: 55 and 54 both raise `super`, and
    // only 54 starts.
    right.side = 54;
    hotkey.setCombo(right);
    modifiers(super, 55);
    EXPECT_TRUE(idle());
    modifiers(super, 54);
    EXPECT_FALSE(idle());
    now = 1;
    // The flags are already empty here, yet the hold goes on, because the key that changed is not
    // the combination's own.
    modifiers(0, 55);
    EXPECT_FALSE(idle());
    modifiers(0, 54);
    EXPECT_EQ(linesWith("диктовка: отпустили"), 1);
    ASSERT_TRUE(test::waitUntil([&] { return idle(); }));

    HotCombo space;
    space.flags = alt;
    space.key = 49;
    space.keyName = QStringLiteral("Пробел");
    hotkey.setCombo(space);
    modifiers(alt, 58);
    EXPECT_TRUE(idle());
    EXPECT_EQ(linesWith("диктовка: сочетание Alt Пробел"), 1);
}

TEST_F(DictationKeyTest, CaptureStoresWhatWasPressed) {
    hotkey.setRecording(true);
    EXPECT_EQ(linesWith("диктовка: жду новое сочетание"), 1);
    // Key 53 without modifiers leaves capture and keeps the combination as it was, here the
    // default.
    typed(53);
    EXPECT_FALSE(hotkey.recording());
    EXPECT_EQ(hotkey.combo(), HotCombo{});

    hotkey.setRecording(true);
    // A bare key is refused with a message and capture stays open for another try.
    typed(2, 0, "d");
    EXPECT_TRUE(hotkey.recording());
    EXPECT_EQ(linesWith("К клавише нужен Super, Alt, Ctrl или Shift - иначе она будет печататься"), 1);
    modifiers(shift, 56);
    modifiers(shift | super, 55);
    typed(2, shift | super, "d");
    EXPECT_FALSE(hotkey.recording());
    EXPECT_EQ(hotkey.combo().flags, shift | super);
    EXPECT_EQ(hotkey.combo().key, 2);
    EXPECT_EQ(hotkey.combo().keyName, "D");
    EXPECT_EQ(hotkey.label(), "Shift Super D");
    EXPECT_EQ(linesWith("Сочетание диктовки: Shift Super D"), 1);
    EXPECT_EQ(HotCombo::restored(), hotkey.combo());
    // Capture never starts a dictation.
    EXPECT_TRUE(idle());

    hotkey.setRecording(true);
    // One modifier pressed and released with no other key becomes a one-sided combination, stored
    // on the release.
    modifiers(shift, 60);
    EXPECT_EQ(linesWith("диктовка: держат правый Shift"), 1);
    modifiers(0, 60);
    EXPECT_EQ(hotkey.combo().side, 60);
    EXPECT_EQ(hotkey.combo().flags, shift);
    EXPECT_EQ(linesWith("Сочетание диктовки: правый Shift · заглавные набирай левым"), 1);
    const auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults->value("sorvel.proto.dictation.combo").toLongLong(), 0x20000);
    // -1 stands for no key, and the name is emptied too, so nothing of the earlier "D" is left to
    // be restored.
    EXPECT_EQ(defaults->value("sorvel.proto.dictation.key").toLongLong(), -1);
    EXPECT_EQ(defaults->value("sorvel.proto.dictation.keyName").toString(), "");
    EXPECT_EQ(defaults->value("sorvel.proto.dictation.side").toLongLong(), 60);
    // One line for each of the three captures above, the abandoned one included.
    EXPECT_EQ(linesWith("диктовка: запись сочетания закончена"), 3);
}

TEST(HotComboTest, StoredValuesRestoreSafely) {
    struct Case {
        QVariant combo, key, name, side;
        HotCombo expected;
        QString label;
    };
    const HotCombo standard;
    // Out-of-range or non-numeric values drop the whole combination to the default instead of
    // keeping its good parts: 70000 and 65536 don't fit a 16-bit key code. Unknown flag bits are
    // only masked off, as with the lowest bit of 0x9E0000 | 0x1.
    const std::vector<Case> cases{
        {{}, {}, {}, {}, standard, "Ctrl Alt"},
        {0, -1, "", -1, standard, "Ctrl Alt"},
        {0x80000, 49, "Пробел", -1, {alt, 49, "Пробел", {}}, "Alt Пробел"},
        {0x80000, 49, " ", {}, {alt, 49, " ", {}}, "Alt Пробел"},
        {0x120000, 2, "D", {}, {shift | super, 2, "D", {}}, "Shift Super D"},
        // A key without its name is the modifiers alone.
        {0x80000, 49, "", -1, {alt, {}, {}, {}}, "Alt"},
        {0x20000, -1, "", 60, {shift, {}, {}, 60}, "правый Shift"},
        // One side keeps even empty flags.
        {0, -1, "", 54, {0, {}, {}, 54}, "правый Super"},
        {0x9E0000 | 0x1, {}, {}, {}, {HotCombo::mask, {}, {}, {}}, "fn Ctrl Alt Shift Super"},
        {-5, {}, {}, {}, standard, "Ctrl Alt"},
        {0x100000, 70000, "D", {}, standard, "Ctrl Alt"},
        {0x100000, -1, "", 65536, standard, "Ctrl Alt"},
        {QStringLiteral("x"), {}, {}, {}, standard, "Ctrl Alt"},
    };
    for (const Case& c : cases) {
        const HotCombo restored = HotCombo::fromStored(c.combo, c.key, c.name, c.side);
        EXPECT_EQ(restored, c.expected) << c.label.toStdString();
        EXPECT_EQ(restored.label(), c.label);
    }
    // Built directly, because stored zero flags without a side restore as the default and never
    // reach this label.
    EXPECT_EQ((HotCombo{0, {}, {}, {}}).label(), "не назначено");
}

TEST(DictationPillTest, WidthFollowsTheOutcomeWithinTheScreen) {
    struct Case {
        std::optional<double> measured, visible;
        double width;
    };
    // 100.2 gives 189, a whole number; 40 is raised to the least width, 168. The upper bound is 80
    // less than the visible width, 1440 to 1360 and 200 to 120, or 1120 when that width is
    // unknown.
    const std::vector<Case> cases{
        {std::nullopt, 1440, 168}, {40, 1440, 168}, {100.2, 1440, 189}, {5000, 1440, 1360},
        {40, std::nullopt, 168},   {100.2, std::nullopt, 189}, {5000, std::nullopt, 1120},
        // A narrow screen's bound wins over the least width.
        {40, 200, 120},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DictationWidgetController::width(c.measured, c.visible), c.width) << c.measured.value_or(-1);
}

TEST(DictationInsertTest, PastesOnlyWhenTypedAndRestoresOnlyItsOwnText) {
    using DictationInsert::Result;
    struct Outcome {
        bool canType, letGo, typed;
        Result result;
    };
    // Only all three together count as pasted; failing any later step leaves the text as copied.
    for (const Outcome& c : std::vector<Outcome>{{true, true, true, Result::pasted},
                                                 {true, false, false, Result::copied},
                                                 {true, true, false, Result::copied},
                                                 {false, false, false, Result::copied}})
        EXPECT_EQ(DictationInsert::outcome(c.canType, c.letGo, c.typed), c.result);
    // The earlier content is put back only while the text found is still the dictated one;
    // something copied since, or no text at all, is left alone.
    EXPECT_TRUE(DictationInsert::restores("привет", QStringLiteral("привет")));
    EXPECT_FALSE(DictationInsert::restores("привет", QStringLiteral("скопировал другое")));
    EXPECT_FALSE(DictationInsert::restores("привет", std::nullopt));
}

} // namespace
