#include "SorvelProto/Link/LinkTrail.h"

#include "Platform/Link/OutsideProxy.h"

#include <QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace sorvel::proto::LinkTrail {

namespace {

constexpr int redirects = 10;
constexpr std::chrono::seconds patience{15};

} // namespace

QCoro::Task<bool> staysOutside(QUrl link) {
    const platform::OutsideProxy proxy;
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), proxy.port()));
    QNetworkRequest request(link);
    // From http to https and back, as the downloader goes.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(redirects);
    request.setTransferTimeout(int(std::chrono::milliseconds(patience).count()));
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    QNetworkReply* raw = reply.get();
    QObject::connect(raw, &QNetworkReply::redirected, raw, &QNetworkReply::redirectAllowed);
    // The first bytes of the last answer end the walk; the body is not wanted.
    QObject::connect(raw, &QNetworkReply::readyRead, raw, &QNetworkReply::abort);
    QTimer::singleShot(patience, raw, &QNetworkReply::abort);
    if (!raw->isFinished()) {
        auto finished = qCoro(raw, &QNetworkReply::finished);
        co_await finished;
    }
    const bool outside = proxy.refused().isEmpty();
    co_return outside;
}

} // namespace sorvel::proto::LinkTrail
