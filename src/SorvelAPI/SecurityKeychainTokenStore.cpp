/*
 * Stores one secret in the system keyring and gives callers plain blocking calls over QtKeychain's
 * asynchronous jobs. Each operation passes a job factory to run, which builds and starts the job
 * on a single shared keyring thread, waits on a future and returns the error code with any bytes
 * read. The operations then turn that code into a result or a KeychainTokenStoreError.
 */
#include "SecurityKeychainTokenStore.h"

#include "KeychainTokenStoreError.h"

#include <QStringDecoder>
#include <QThread>
#include <future>
#include <mutex>
#include <qt6keychain/keychain.h>

namespace sorvel::api {
namespace {

using Error = KeychainTokenStoreError;

struct JobResult {
    QKeychain::Error error = QKeychain::NoError;
    QByteArray data;
};

// The keyring jobs need a running event loop; they get one on this thread, made once.
QThread& keyringThread() {
    // The thread object is never deleted, because destroying a QThread that is still running
    // aborts the process.
    static QThread* thread = [] {
        auto* made = new QThread;
        made->setObjectName(QStringLiteral("ru.sorvel.keychain"));
        made->start();
        return made;
    }();
    return *thread;
}

// Starts the job on the keyring thread and waits for its end; the wait is a plain block.
JobResult run(std::function<QKeychain::Job*()> makeJob) {
    // The promise lives on the caller's stack and the lambdas hold it by reference; that holds
    // because this function cannot return before set_value has run. It must not be called on the
    // keyring thread, where the wait would block the loop that has to finish the job.
    std::promise<JobResult> promise;
    std::future<JobResult> result = promise.get_future();
    QObject* context = new QObject;
    // The move comes first so that invokeMethod queues the lambda to the keyring thread instead of
    // running it here.
    context->moveToThread(&keyringThread());
    QMetaObject::invokeMethod(context, [context, &promise, makeJob = std::move(makeJob)] {
        QKeychain::Job* job = makeJob();
        job->setInsecureFallback(false);
        job->setAutoDelete(true);
        QObject::connect(job, &QKeychain::Job::finished, context, [context, &promise](QKeychain::Job* done) {
            // The job deletes itself after finishing, so its error and bytes are copied out inside
            // this handler.
            JobResult outcome{done->error(), {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done))
                outcome.data = read->binaryData();
            promise.set_value(outcome);
            context->deleteLater();
        });
        job->start();
    });
    return result.get();
}

} // namespace

void SecurityKeychainTokenStore::saveRefreshToken(const QString& token) {
    if (token.isEmpty()) throw Error(Error::Case::emptyToken);
    // QString holds UTF-16; lone surrogates cannot become UTF-8 without loss.
    if (!QStringView(token).isValidUtf16()) throw Error(Error::Case::encodingFailed);
    const JobResult result = run([this, data = token.toUtf8()] {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(m_account);
        job->setBinaryData(data);
        return job;
    });
    if (result.error != QKeychain::NoError) throw Error(Error::Case::addFailed, result.error);
}

void SecurityKeychainTokenStore::saveData(const QByteArray& data) {
    // Unlike saveRefreshToken this checks nothing, so bytes that are not UTF-8 can be stored and
    // later make loadRefreshToken throw unexpectedData.
    const JobResult result = run([this, data] {
        auto* job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(m_account);
        job->setBinaryData(data);
        return job;
    });
    if (result.error != QKeychain::NoError) throw Error(Error::Case::addFailed, result.error);
}

std::optional<QString> SecurityKeychainTokenStore::loadRefreshToken() {
    const JobResult result = run([this] {
        auto* job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(m_account);
        return job;
    });
    // A missing item is a normal answer, not a failure.
    if (result.error == QKeychain::EntryNotFound) return std::nullopt;
    if (result.error != QKeychain::NoError) throw Error(Error::Case::readFailed, result.error);
    // Stateless makes a sequence cut off at the end of the data count as an error instead of being
    // held for a later call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion to QString is what runs the decoder, so hasError has a meaning only after
    // this line.
    QString text = decoder.decode(result.data);
    if (decoder.hasError()) throw Error(Error::Case::unexpectedData);
    return text;
}

void SecurityKeychainTokenStore::deleteRefreshToken() {
    const JobResult result = run([this] {
        auto* job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(m_account);
        return job;
    });
    // Deleting an item that does not exist counts as success, so the call can be repeated.
    if (result.error == QKeychain::NoError || result.error == QKeychain::EntryNotFound) return;
    throw Error(Error::Case::deleteFailed, result.error);
}

} // namespace sorvel::api
