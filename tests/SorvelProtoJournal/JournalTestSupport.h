#pragma once

#include "../Account/AccountTestSupport.h"
#include "Account/Limits.h"
#include "Account/ServerLimits.h"
#include "Diagnostics/JournalUpload.h"
#include "Diagnostics/ProblemReport.h"
#include "Journal/Milestone.h"
#include "Services/ProtoDiagnosticsFiles.h"
#include "SorvelStorage/SorvelStorage.h"
#include "SorvelStorage/UserDefaults.h"
#include "support/ManualClock.h"
#include "support/TestFiles.h"

#include <QDir>
#include <gtest/gtest.h>

namespace sorvel::test {

inline QString logsFolder() {
    return storage::SorvelStorage::current().logsDirectory();
}

inline QString protoLogPath() {
    return QDir(logsFolder()).filePath(QStringLiteral("proto.jsonl"));
}

inline void appendBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

inline qint64 fileSize(const QString& path) {
    return QFileInfo(path).size();
}

inline std::optional<qint64> storedOffset(const char* key) {
    const auto defaults = UserDefaults::standard();
    if (!defaults->contains(QLatin1String(key))) return std::nullopt;
    return defaults->value(QLatin1String(key)).toLongLong();
}

inline nlohmann::json requestBody(const HttpRequest& request) {
    return nlohmann::json::parse(request.body.toStdString());
}

inline QStringList messagesOf(const nlohmann::json& body) {
    QStringList messages;
    for (const auto& event : body["events"])
        messages.append(QString::fromStdString(event["message"].get<std::string>()));
    return messages;
}

// The shared upload queue in this test's home, and a problem report whose uploader is made again
// over it and this test's server.
inline void reopenTheUploadQueue() {
    proto::ProtoDiagnosticsFiles::reopenUploadQueue();
    proto::ProblemReport::shared().reopen();
}

// The application's server client and the journal upload's clock, pointed at the double and a
// manual clock, on a fresh home.
class JournalServerTest : public HomeTest {
protected:
    void SetUp() override {
        wiring.install();
        reopenTheUploadQueue();
        proto::JournalUpload::shared().setClock(manual.clock());
        proto::ServerLimits::setClock(manual.clock());
    }
    void TearDown() override {
        putBackTheAccountState();
        // The upload outlives the test; its clock does not.
        proto::JournalUpload::shared().setClock(Clock::monotonic());
        proto::AccountHooks::shared() = {};
    }

    // Signs in to the double's one account through the account state.
    void signIn() {
        signInToTheDouble();
        if (HasFatalFailure()) return;
        // The session's own first requests write their journal lines before the test goes on.
        ASSERT_TRUE(waitUntil([&] {
            return server.countOf("/auth/me") == 1 && server.countOf("/api/limits") == 1 &&
                   proto::Limits::shared().known();
        }));
        spin(std::chrono::milliseconds(50));
    }

    [[nodiscard]] QList<HttpRequest> uploads() const { return server.requestsTo("/api/diagnostics/events"); }

    IdentityServerDouble server;
    AccountWiring wiring{server.baseURL(), tokenFileUnder(home)};
    ManualClock manual;
};

} // namespace sorvel::test
