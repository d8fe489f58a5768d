#include "SorvelProto/Records/ExportPanelHost.h"

#include "SorvelProto/Library/ExportPanels.h"
#include "SorvelStorage/Async/Event.h"

#include <QPointer>
#include <QStandardPaths>

namespace sorvel::proto {

struct ExportPanelHost::Pending {
    async::Event answered;
    std::optional<QString> chosen;
};

namespace {

QPointer<ExportPanelHost>& serving() {
    static QPointer<ExportPanelHost> host;
    return host;
}

QCoro::Task<std::optional<QString>> nothingChosen() {
    co_return std::nullopt;
}

} // namespace

ExportPanelHost::ExportPanelHost(QObject* parent)
    : QObject(parent) {
    serving() = this;
    ExportPanels& panels = ExportPanels::shared();
    panels.saveFile = [](QString name) { return serving() ? serving()->ask(false, name) : nothingChosen(); };
    panels.chooseFolder = [](QString message) {
        return serving() ? serving()->ask(true, message) : nothingChosen();
    };
}

ExportPanelHost::~ExportPanelHost() {
    for (auto& [request, pending] : m_pending)
        pending->answered.set();
}

QCoro::Task<std::optional<QString>> ExportPanelHost::ask(bool folder, const QString& text) {
    const int request = ++m_next;
    auto pending = std::make_shared<Pending>();
    m_pending.emplace(request, pending);
    if (folder) {
        Q_EMIT folderRequested(request, text);
    } else {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        Q_EMIT saveRequested(request, QUrl::fromLocalFile(documents + QLatin1Char('/') + text));
    }
    return wait(std::move(pending));
}

QCoro::Task<std::optional<QString>> ExportPanelHost::wait(std::shared_ptr<Pending> pending) {
    co_await pending->answered;
    co_return pending->chosen;
}

void ExportPanelHost::answer(int request, const QUrl& chosen) {
    const auto found = m_pending.find(request);
    if (found == m_pending.end()) return;
    const std::shared_ptr<Pending> pending = found->second;
    m_pending.erase(found);
    if (chosen.isLocalFile() && !chosen.toLocalFile().isEmpty()) pending->chosen = chosen.toLocalFile();
    pending->answered.set();
}

} // namespace sorvel::proto
