/*
 * Checks the sign-in screen's model at two levels. The rules that choose the content, the notices
 * and the button state, and that recognise a complete code, are called as plain functions on
 * tables of input. The model itself then runs with the shared account state and a server double:
 * tests change the state or call the model, wait until the state is no longer busy, and count the
 * requests that reached the server.
 */
#include "Account/SignInScreenModel.h"
#include "AccountTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace sorvel::test {
namespace {

using proto::AuthState;
using Model = proto::SignInScreenModel;
using Content = Model::Content;

TEST(SignInScreenRulesTest, TheContentTheNoticesAndTheButtonsFollowTheAccountState) {
    // Rows name just the facts that are set; the rest keep their defaults. The flags of a picture
    // are failure shown, notice shown and buttons enabled. A pending deletion outranks the code
    // step, which outranks the form, and being busy changes nothing but the buttons.
    struct Case {
        const char* name;
        Model::Facts facts;
        Model::Picture picture;
    };
    const Case cases[] = {
        {"nothing pending", {}, {Content::form, false, false, true}},
        {"code step", {.codeStep = true}, {Content::code, false, false, true}},
        {"deletion before code",
         {.deletionPending = true, .codeStep = true},
         {Content::deletion, false, false, true}},
        {"deletion alone", {.deletionPending = true}, {Content::deletion, false, false, true}},
        {"failure", {.signInFailed = true}, {Content::form, true, false, true}},
        {"notice", {.deletionNotice = true}, {Content::form, false, true, true}},
        {"failure wins over notice",
         {.signInFailed = true, .deletionNotice = true},
         {Content::form, true, false, true}},
        {"busy form", {.busy = true}, {Content::form, false, false, false}},
        {"busy code step", {.codeStep = true, .busy = true}, {Content::code, false, false, false}},
        {"busy deletion step",
         {.deletionPending = true, .busy = true},
         {Content::deletion, false, false, false}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Model::picture(c.facts), c.picture) << c.name;
}

TEST(SignInScreenRulesTest, ACodeIsCompleteAtSixUserPerceivedCharactersBeforeTrimming) {
    // Length is counted in perceived characters, not UTF-16 units: 12345 and an accented e are
    // seven units but six characters. In the flag row the escape takes exactly eight hex digits,
    // so the final 5 is a character of its own, making 4 + 1 + 1. Digits are not required.
    const struct {
        QString text;
        bool complete;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("12345"), false},
        {QStringLiteral("123456"), true},
        {QStringLiteral("1234567"), false},
        {QStringLiteral(" 12345"), true},
        {QStringLiteral("12345 "), true},
        {QStringLiteral("abcdef"), true},
        // e with a combining acute is one character; so is a flag made of two code points.
        {QStringLiteral("12345e\u0301"), true},
        {QStringLiteral("1234\U0001F1F7\U0001F1FA5"), true},
        {QStringLiteral("\U0001F1F7\U0001F1FA\U0001F1F7\U0001F1FA"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Model::completesCode(c.text), c.complete) << c.text.toStdString();
}

class SignInScreenModelTest : public HomeTest {
protected:
    void SetUp() override {
        wiring.install();
        proto::AccountHooks::shared().tapSound = [this](const QString& sound) { taps.append(sound); };
    }
    // The tap hook captures the fixture and must not outlive it.
    void TearDown() override { proto::AccountHooks::shared() = {}; }

    // A registration that waits for the code from the letter.
    void registerNewAddress() {
        AuthState& state = AuthState::shared();
        state.setPhase(proto::AppPhase::signedOut());
        state.setEmail(QStringLiteral("new@example.ru"));
        state.setPassword(QStringLiteral("correct-horse"));
        state.signUp(true, true);
        ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
        ASSERT_TRUE(state.awaitingCode());
    }

    // Must stay above the wiring, whose initializer asks it for its base address.
    IdentityServerDouble server;
    AccountWiring wiring{server.baseURL(), tokenFileUnder(home)};
    QStringList taps;
};

TEST_F(SignInScreenModelTest, TheFormSubmitsInItsModeWithItsToggles) {
    AuthState& state = AuthState::shared();
    state.setPhase(proto::AppPhase::signedOut());
    Model model;
    EXPECT_EQ(model.mode(), Model::Mode::signIn);
    EXPECT_TRUE(model.remember());
    EXPECT_FALSE(model.agreed());

    // Without consent the account state refuses, and the form shows why.
    state.setEmail(QStringLiteral("anna@example.ru"));
    state.setPassword(QStringLiteral("correct-horse"));
    model.submit();
    EXPECT_TRUE(model.failureShown());
    // The refusal happens before any request is sent.
    EXPECT_EQ(server.countOf("/auth/login"), 0);

    model.toggleAgreed();
    model.toggleRemember();
    EXPECT_EQ(taps, (QStringList{QStringLiteral("tap_click"), QStringLiteral("tap_click")}));
    model.submit();
    // Read straight after submit(), before events run, so the busy state must be set within the
    // call itself.
    EXPECT_FALSE(model.primaryEnabled()) << "the buttons wait while the request is out";
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_TRUE(model.primaryEnabled());
    EXPECT_EQ(state.phase(), proto::AppPhase::working());
    EXPECT_FALSE(proto::AccountServices::current().refreshTokens()->remembersSession())
        << "the remember toggle, turned off, reaches the session store";
}

TEST_F(SignInScreenModelTest, EveryChangeToACompleteCodeSendsItAndNothingElseDoes) {
    // A fatal assertion inside the helper leaves just the helper; this wrapper is what ends the
    // test.
    ASSERT_NO_FATAL_FAILURE(registerNewAddress());
    AuthState& state = AuthState::shared();
    // Must exist before the code is typed: the test writes to the account state alone, and it is
    // the model that reacts by sending.
    Model model;
    ASSERT_EQ(model.current().content, Content::code);

    state.setCodeInput(QStringLiteral("12345"));
    state.setCodeInput(QStringLiteral("1234567"));
    // Six characters with the space, so the model takes it as complete, but the account state
    // trims it and sends nothing.
    state.setCodeInput(QStringLiteral(" 12345"));
    EXPECT_FALSE(state.busy()) << "trimmed to five characters, the account state does nothing";
    state.setCodeInput(QStringLiteral("000000"));
    // Fatal on purpose: if nothing had been sent, the wait below would succeed at once.
    ASSERT_TRUE(state.busy());
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    EXPECT_TRUE(state.codeFailure().has_value());
    state.setCodeInput(QStringLiteral("12345"));
    state.setCodeInput(QString::fromLatin1(IdentityServerDouble::verificationCode));
    ASSERT_TRUE(waitUntil([&] { return !state.busy(); }));
    // One request for the wrong code and one for the right one; the incomplete and the padded
    // inputs added none.
    EXPECT_EQ(server.countOf("/auth/verify-email"), 2);
    EXPECT_EQ(state.phase(), proto::AppPhase::working());
}

TEST_F(SignInScreenModelTest, SigningInWithTheSameAddressKeepsItAndGoesBackToTheSignInTab) {
    ASSERT_NO_FATAL_FAILURE(registerNewAddress());
    AuthState& state = AuthState::shared();
    Model model;
    // Moves off the sign-in tab and gives consent first, so the checks below show that the mode is
    // reset while the consent is kept.
    model.setMode(Model::Mode::signUp);
    model.setAgreed(true);
    model.signInWithSameAddress();
    EXPECT_EQ(model.current().content, Content::form);
    EXPECT_EQ(model.mode(), Model::Mode::signIn);
    EXPECT_TRUE(model.agreed());
    EXPECT_EQ(state.email(), QStringLiteral("new@example.ru"));
    // Just the address is carried over to the form; the password has to be typed again.
    EXPECT_TRUE(state.password().isEmpty());
    EXPECT_TRUE(journalLines().contains(
        QStringLiteral("действие · аккаунт: из шага кода - ко входу с тем же адресом")));
}

} // namespace
} // namespace sorvel::test
