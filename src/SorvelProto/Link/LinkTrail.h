#pragma once

#include <QCoroTask>
#include <QUrl>

namespace sorvel::proto::LinkTrail {

// Whether a link's answers stay outside this computer and its networks: its first answer is
// asked for through a proxy that judges every connection, its redirects followed as the
// downloader follows them. False when a connection was refused; an answer that never comes or
// fails otherwise says nothing against the link, since the download goes through the same proxy.
QCoro::Task<bool> staysOutside(QUrl link);

} // namespace sorvel::proto::LinkTrail
