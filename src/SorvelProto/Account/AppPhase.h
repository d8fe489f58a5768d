#pragma once

#include <QString>
#include <optional>

namespace sorvel::proto {

// What the window shows: the waiting screen, sign-in, or the main window.
struct AppPhase {
    enum class Case { checking, signedOut, signInFailed, working, empty };

    Case kind = Case::checking;
    // The Russian failure text of signInFailed; empty otherwise.
    QString message;

    static AppPhase checking() { return {Case::checking, {}}; }
    static AppPhase signedOut() { return {Case::signedOut, {}}; }
    static AppPhase signInFailed(QString message) { return {Case::signInFailed, std::move(message)}; }
    static AppPhase working() { return {Case::working, {}}; }
    static AppPhase empty() { return {Case::empty, {}}; }

    // The journal form: the case name, the failure as signInFailed("<message>").
    [[nodiscard]] QString text() const;

    friend bool operator==(const AppPhase&, const AppPhase&) = default;
};

// The pending e-mail code step: present while handle is.
struct IdentityVerificationState {
    std::optional<QString> handle;
    bool startedBySignUp = false;

    friend bool operator==(const IdentityVerificationState&, const IdentityVerificationState&) = default;
};

} // namespace sorvel::proto
