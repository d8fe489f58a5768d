#pragma once

#include "ServerDoubles/HttpMessages.h"

#include <QString>
#include <optional>

namespace sorvel::devserver {

using doubles::HttpRequest;
using doubles::HttpResponse;

// The update feed "/app/linux/update.json" for the build tree the server runs beside. By default it
// says the tree's own build is the newest; offering, it packs the tree as the next build with the
// development key and serves that package too, so the application's updater has something to
// download and verify.
class UpdateOffer {
public:
    static constexpr const char* feedPath = "/app/linux/update.json";

    struct Options {
        QString buildTree;
        // The Ed25519 private key the package is signed with.
        QString key;
        // Where the package is written.
        QString folder;
        bool offer = false;
        // The feed's minimum; 1 unless set (above the tree's build: the Stop window).
        std::optional<qint64> minimum;
    };

    explicit UpdateOffer(Options options);

    // Reads the tree's Info.json and, when offering, writes the package. std::runtime_error
    // saying why when it cannot.
    void prepare();
    void setBase(const QString& base) { m_base = base; }
    [[nodiscard]] std::optional<HttpResponse> answer(const HttpRequest& request) const;
    [[nodiscard]] QString describe() const;

private:
    Options m_options;
    QString m_base;
    QString m_version;
    qint64 m_build = 0;
    QString m_package;
};

} // namespace sorvel::devserver
