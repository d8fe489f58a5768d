#pragma once

#include <QString>

namespace sorvel::proto {

// How far the console's access check got.
struct AdminPhase {
    enum class Case { failed, idle, checking, ready, denied };

    Case kind = Case::idle;
    // Only for failed: at most 90 characters for the screens.
    QString text;

    static AdminPhase failed(QString text) { return {Case::failed, std::move(text)}; }
    static AdminPhase idle() { return {}; }
    static AdminPhase checking() { return {Case::checking, {}}; }
    static AdminPhase ready() { return {Case::ready, {}}; }
    static AdminPhase denied() { return {Case::denied, {}}; }

    // "failed", "idle", "checking", "ready", "denied".
    [[nodiscard]] QString name() const;

    friend bool operator==(const AdminPhase&, const AdminPhase&) = default;
};

} // namespace sorvel::proto
