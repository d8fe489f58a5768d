/*
 * Hands each thread a QNetworkAccessManager of its own, since Qt lets a manager be used just from
 * the thread it lives in, and gives it a proxy factory that is asked for a route per request.
 */
#include "ThreadNetworkManager.h"

#include <QHostAddress>
#include <QNetworkProxyFactory>
#include <QThreadStorage>

namespace sorvel::api {
namespace {

class LoopbackDirectProxyFactory final : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override {
        const QString host = query.peerHostName();
        // Text that is not an IP literal gives a null address without any name lookup, which is
        // why "localhost" is compared by name.
        const QHostAddress address(host);
        if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
            (!address.isNull() && address.isLoopback()))
            return {QNetworkProxy(QNetworkProxy::NoProxy)};
        return systemProxyForQuery(query);
    }
};

} // namespace

QNetworkAccessManager& threadNetworkManager() {
    static QThreadStorage<QNetworkAccessManager*> managers;
    if (!managers.hasLocalData()) {
        auto* manager = new QNetworkAccessManager;
        manager->setProxyFactory(new LoopbackDirectProxyFactory);
        managers.setLocalData(manager);
    }
    return *managers.localData();
}

} // namespace sorvel::api
