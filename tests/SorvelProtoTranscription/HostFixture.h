#pragma once

#include "ManualSupervisorClock.h"
#include "SorvelProto/Transcription/TranscriptionHelperClient.h"
#include "support/BuildTree.h"
#include "support/EventLoop.h"
#include "support/RunTask.h"
#include "support/TestHome.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

namespace sorvel::test {

// The scripted stand-in worker, built beside the tests.
inline QString standInPath() {
    return buildDirectory() + QStringLiteral("/tests/SorvelTranscriptionStandIn");
}

// Journal lines as a host writes them.
struct TraceLines {
    std::shared_ptr<QStringList> lines = std::make_shared<QStringList>();

    [[nodiscard]] std::function<void(const QString&)> sink() const {
        return [lines = lines](const QString& line) { lines->append(line); };
    }
    [[nodiscard]] QStringList starting(const QString& prefix) const {
        QStringList found;
        for (const QString& line : *lines)
            if (line.startsWith(prefix)) found.append(line);
        return found;
    }
    [[nodiscard]] bool waitFor(const QString& prefix,
                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) const {
        return waitUntil([&] { return !starting(prefix).isEmpty(); }, timeout);
    }
    [[nodiscard]] std::string text() const { return lines->join(QLatin1Char('\n')).toStdString(); }
};

// A test with its own home, a manual clock and the journal lines of what it starts.
class HostTest : public HomeTest {
protected:
    // Stand-in workers with these arguments, their grace slept on the manual clock.
    [[nodiscard]] proto::TranscriptionHelperClient standIn(QStringList arguments, double grace = 5) const {
        return proto::TranscriptionHelperClient::live(standInPath(), std::move(arguments), grace,
                                                      trace.sink(), clock.clock().sleep);
    }
    [[nodiscard]] QString markerFolder() const {
        return home.dataHome() + QStringLiteral("/Sorvel/transcription-workers");
    }
    [[nodiscard]] QString markerOf(qint32 pid) const {
        return markerFolder() + QStringLiteral("/%1.json").arg(pid);
    }

    ManualSupervisorClock clock;
    TraceLines trace;
};

} // namespace sorvel::test
