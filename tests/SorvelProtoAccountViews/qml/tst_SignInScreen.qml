import QtQuick
import QtTest
import Sorvel.Proto
import Sorvel.Proto.Design

// The sign-in screen against the real account state and the identity double.
Item {
    id: root

    width: 1200
    height: 760

    TestCase {
        id: test

        name: "SignInScreen"
        when: windowShown
        Component {
            id: screenComponent
            SignInScreen {
                width: root.width
                height: root.height
            }
        }
        TextEdit {
            id: clipboard
        }

        property var screen

        function init() {
            AccountProbe.reset();
            screen = createTemporaryObject(screenComponent, root);
            verify(screen);
        }

        function item(name) {
            const found = findChild(screen, name);
            verify(found, name);
            return found;
        }

        function shown(name) {
            const found = findChild(screen, name);
            if (!found)
                return false;
            for (let it = found; it && it !== screen; it = it.parent)
                if (!it.visible)
                    return false;
            return true;
        }

        function typeInto(name, text) {
            const target = item(name);
            mouseClick(target);
            for (const ch of text)
                keyClick(ch);
        }

        function fillForm(email, password) {
            typeInto("signIn.email", email);
            typeInto("signIn.password", password);
        }

        // A registration of a new address, up to its code step.
        function register(email) {
            mouseClick(item("signIn.signUp"));
            fillForm(email || "new@example.ru", "correct-horse");
            if (!screen.model.agreed)
                mouseClick(item("signIn.agreed"));
            mouseClick(item("signIn.submit"));
            tryVerify(() => screen.content.name === "code");
            tryVerify(() => !AuthState.busy);
        }

        function test_theFormFocusesTheEmailFieldAndReturnInThePasswordSubmits() {
            tryVerify(() => item("signIn.email.entry").activeFocus);
            fillForm("anna@example.ru", "correct-horse");
            keyClick(Qt.Key_Return);
            compare(AuthState.phaseCase, "signInFailed", "without consent the account state refuses");
            verify(shown("signIn.failure"));
            compare(item("signIn.failure.text").text, "Отметь согласие с политикой персональных данных");
            compare(AccountProbe.countOf("/auth/login"), 0);
        }

        function test_switchingTabsKeepsTheDraftsTheTogglesAndTheFailure() {
            fillForm("anna@example.ru", "wrong-horse");
            mouseClick(item("signIn.remember"));
            mouseClick(item("signIn.agreed"));
            mouseClick(item("signIn.submit"));
            tryVerify(() => shown("signIn.failure"));
            compare(AccountProbe.taps, ["tap_click", "tap_click"]);
            mouseClick(item("signIn.signUp"));
            compare(screen.model.mode, "signUp");
            verify(!shown("signIn.remember"), "sign-up has no remember toggle");
            verify(shown("signIn.failure"));
            mouseClick(item("signIn.signInTab"));
            compare(item("signIn.email.entry").text, "anna@example.ru");
            compare(AuthState.email, "anna@example.ru");
            verify(!screen.model.remember);
            verify(screen.model.agreed);
            verify(shown("signIn.failure"));
            // A click on the active tab changes nothing.
            mouseClick(item("signIn.signInTab"));
            compare(screen.model.mode, "signIn");
        }

        function test_thePasswordRevealsAndMasksAgainWithItsText() {
            typeInto("signIn.password", "secret-123");
            const entry = item("signIn.password.entry");
            compare(entry.echoMode, TextInput.Password);
            compare(item("signIn.password.tip").text, "Показать пароль");
            mouseClick(item("signIn.password.eye"));
            compare(entry.echoMode, TextInput.Normal);
            compare(entry.text, "secret-123");
            compare(item("signIn.password.tip").text, "Скрыть пароль");
            compare(item("signIn.password.caption").text, "ПАРОЛЬ");
            verify(!shown("signIn.email.eye"), "a plain field has no eye");
            mouseClick(item("signIn.password.eye"));
            compare(entry.echoMode, TextInput.Password);
            compare(entry.text, "secret-123");
            compare(AuthState.password, "secret-123");
        }

        function test_aConsentLinkOpensThePageWithoutTickingTheBox() {
            const consent = item("signIn.consent");
            let spot = null;
            for (let x = 0; x < consent.width && !spot; x += 4)
                if (consent.linkAt(x, consent.height / 4) !== "")
                    spot = Qt.point(x, consent.height / 4);
            verify(spot, "the consent text has a link");
            mouseClick(consent, spot.x, spot.y);
            compare(AccountProbe.opened, ["https://sorvel.ru/legal/politika/"]);
            verify(!screen.model.agreed);
            mouseClick(item("signIn.forgot"));
            compare(AccountProbe.opened, ["https://sorvel.ru/legal/politika/", "https://sorvel.ru/reset-password/"]);
        }

        function test_theSixthCharacterSendsTheCodeAndAnySixCharacterChangeSendsItAgain() {
            register();
            verify(shown("signIn.codeHint"));
            tryVerify(() => item("signIn.code").activeFocus);
            for (const ch of "00000")
                keyClick(ch);
            compare(AccountProbe.countOf("/auth/verify-email"), 0);
            keyClick("0");
            tryVerify(() => AccountProbe.countOf("/auth/verify-email") === 1 && !AuthState.busy);
            tryVerify(() => shown("signIn.codeFailure"));
            // A seventh character sends nothing; taking it back makes six again.
            keyClick("0");
            verify(!AuthState.busy);
            keyClick(Qt.Key_Backspace);
            tryVerify(() => AccountProbe.countOf("/auth/verify-email") === 2 && !AuthState.busy);
            // Surrounding spaces count: six characters call the account state, which trims and waits.
            item("signIn.code").selectAll();
            for (const ch of " 12345")
                keyClick(ch);
            verify(!AuthState.busy);
            compare(AccountProbe.countOf("/auth/verify-email"), 2);
            // Six characters pasted at once are sent at once.
            clipboard.text = AccountProbe.code();
            clipboard.selectAll();
            clipboard.copy();
            item("signIn.code").selectAll();
            keySequence(StandardKey.Paste);
            tryVerify(() => AuthState.phaseCase === "working");
            compare(AccountProbe.countOf("/auth/verify-email"), 3);
        }

        function test_backToSignInFromTheCodeStep() {
            register();
            mouseClick(item("signIn.codeBack"));
            tryVerify(() => screen.content.name === "form");
            compare(item("signIn.email.entry").text, "");
            compare(screen.model.mode, "signUp", "the tab is kept");
            register("other@example.ru");
            mouseClick(item("signIn.sameAddress"));
            tryVerify(() => screen.content.name === "form");
            compare(item("signIn.email.entry").text, "other@example.ru");
            compare(item("signIn.password.entry").text, "");
            compare(screen.model.mode, "signIn");
            verify(screen.model.agreed);
            tryVerify(() => item("signIn.email.entry").activeFocus);
            verify(AccountProbe.journal().indexOf("действие · аккаунт: из шага кода - ко входу с тем же адресом") >= 0);
        }

        function test_theDeletionStepComesFirstAndItsBackFallsToAnOpenCodeStep() {
            register();
            AccountProbe.pendDeletion(true);
            AuthState.email = "anna@example.ru";
            AuthState.password = "correct-horse";
            AuthState.signIn(true, true);
            tryVerify(() => screen.content.name === "deletion");
            verify(AuthState.awaitingCode, "the code step is still open behind it");
            verify(shown("signIn.deletionCode"));
            verify(shown("signIn.cancelDeletion"));
            mouseClick(item("signIn.deletionBack"));
            tryVerify(() => screen.content.name === "code");
            compare(AccountProbe.countOf("/auth/deletion/cancel"), 0, "leaving sends nothing");
        }

        function test_aDeletionCodeThatCanNoLongerCancelShowsOnlyTheWayBack() {
            AccountProbe.pendDeletion(false);
            fillForm("anna@example.ru", "correct-horse");
            mouseClick(item("signIn.agreed"));
            mouseClick(item("signIn.submit"));
            tryVerify(() => screen.content.name === "deletion");
            verify(!shown("signIn.deletionCode"));
            verify(!shown("signIn.cancelDeletion"));
            verify(shown("signIn.deletionBack"));
            verify(item("signIn.deletionText").text.indexOf("Код больше не действует") >= 0);
            mouseClick(item("signIn.deletionBack"));
            tryVerify(() => screen.content.name === "form");
        }

        function test_theDeletionCodeCancelsTheDeletionAndSignsIn() {
            AccountProbe.pendDeletion(true);
            fillForm("anna@example.ru", "correct-horse");
            mouseClick(item("signIn.agreed"));
            mouseClick(item("signIn.submit"));
            tryVerify(() => screen.content.name === "deletion");
            tryVerify(() => item("signIn.deletionCode").activeFocus);
            for (const ch of AccountProbe.cancelCode())
                keyClick(ch);
            tryVerify(() => AuthState.phaseCase === "working");
            compare(AccountProbe.countOf("/auth/deletion/cancel"), 1);
        }

        function test_theFailureBoxWinsOverTheDeletionNotice() {
            AccountProbe.setDeletionNotice();
            tryVerify(() => screen.content.name === "form" && AuthState.hasDeletionNotice);
            verify(shown("signIn.deletionNotice"));
            verify(!shown("signIn.failure"));
            AuthState.password = "x";
            AuthState.email = "anna@example.ru";
            AuthState.signIn(true, false);
            compare(AuthState.phaseCase, "signInFailed");
            verify(AuthState.hasDeletionNotice);
            verify(shown("signIn.failure"));
            verify(!shown("signIn.deletionNotice"));
        }

        function test_theMainButtonWaitsWithASpinnerWhileARequestIsOut() {
            fillForm("anna@example.ru", "correct-horse");
            mouseClick(item("signIn.agreed"));
            mouseClick(item("signIn.submit"));
            verify(AuthState.busy);
            verify(!item("signIn.submit").enabled);
            verify(shown("signIn.submit.spinner"));
            verify(item("signIn.email.entry").enabled, "the fields stay editable");
            tryVerify(() => AuthState.phaseCase === "working");
        }

        function test_onlyTheFocusedFieldIsOutlinedInTheAccent() {
            const email = item("signIn.email");
            const password = item("signIn.password");
            tryVerify(() => email.focused);
            verify(Qt.colorEqual(email.outline, Proto.trim));
            verify(Qt.colorEqual(password.outline, Proto.hair));
            mouseClick(password);
            verify(Qt.colorEqual(email.outline, Proto.hair));
            verify(Qt.colorEqual(password.outline, Proto.trim));
        }

        function test_anInactiveTabLightsUpUnderThePointerAndTheActiveOneStaysFilled() {
            const active = item("signIn.signInTab");
            const other = item("signIn.signUp");
            compare(other.fillOpacity, 0.06);
            verify(Qt.colorEqual(other.textColor, Proto.ink2));
            mouseMove(other, other.width / 2, other.height / 2);
            tryCompare(other, "fillOpacity", 0.14);
            verify(Qt.colorEqual(other.textColor, Proto.ink));
            mouseMove(active, active.width / 2, active.height / 2);
            tryCompare(other, "fillOpacity", 0.06);
            compare(active.fillOpacity, 1);
            verify(Qt.colorEqual(active.textColor, Proto.onLight));
        }
    }
}
