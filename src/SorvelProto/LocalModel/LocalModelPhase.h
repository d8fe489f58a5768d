#pragma once

#include <QString>

namespace sorvel::proto {

// Where the local model server stands. The reasons of failed are short lower-case texts for
// observers; no screen shows them.
struct LocalModelPhase {
    enum class Case { idle, downloading, starting, ready, failed };

    Case kind = Case::idle;
    // downloading: the share of the file fetched, 0 to 1.
    double fraction = 0;
    // ready: the server's port.
    int port = 0;
    // failed: why.
    QString reason;

    static LocalModelPhase idle() { return {}; }
    static LocalModelPhase downloading(double fraction) { return {Case::downloading, fraction, 0, {}}; }
    static LocalModelPhase starting() { return {Case::starting, 0, 0, {}}; }
    static LocalModelPhase ready(int port) { return {Case::ready, 0, port, {}}; }
    static LocalModelPhase failed(QString reason) { return {Case::failed, 0, 0, std::move(reason)}; }

    [[nodiscard]] bool is(Case c) const { return kind == c; }

    friend bool operator==(const LocalModelPhase&, const LocalModelPhase&) = default;
};

} // namespace sorvel::proto
