/*
 * Sends queued diagnostics events in batches until the queue is empty or a step fails. flush calls
 * flushDetailed, which enters run; run takes a validated batch, checks it again, sends it,
 * acknowledges it and takes the next. A batch is acknowledged only after the server accepted all
 * its events or refused it for good, so after other failures it is left for a later run. Queue
 * calls go through async::offThread. The coroutines share one State, whose isFlushing keeps runs
 * from overlapping and whose endpointMissing stops sending after a 404.
 */
#include "DiagnosticsUploader.h"

#include "SorvelDiagnostics/DiagnosticsErrorDetail.h"
#include "SorvelDiagnostics/DiagnosticsEvent.h"
#include "SorvelDiagnostics/DiagnosticsPrivacyError.h"
#include "SorvelStorage/Async/OffThread.h"

namespace sorvel::api {
namespace {

using diagnostics::DiagnosticsQueueBatch;

// Folds the queue's answer and its exceptions into one value: failed when acknowledge threw, stale
// when it returned false, removed when it returned true.
enum class Acknowledgement { failed, stale, removed };

// The checks of the event constructor once more: a queue that let an unsafe event through must
// not get it sent.
bool passesEventChecks(const DiagnosticsQueueBatch& batch) {
    for (const auto& event : batch.events) {
        const auto level = diagnostics::logLevelFromRawValue(event.level);
        if (!level) return false;
        try {
            // Built only for the checks in its constructor and then discarded. One
            // DiagnosticsPrivacyError rejects the whole batch, not just this event.
            const diagnostics::DiagnosticsEvent check(*level, event.category, event.message, event.metadata,
                                                      event.timestamp);
        } catch (const diagnostics::DiagnosticsPrivacyError&) {
            return false;
        }
    }
    return true;
}

// Copies the events in queue order, so the batch itself stays intact for the acknowledgement after
// the send.
DiagnosticsUploadBatchDTO uploadBatch(const QString& platform, const QString& appVersion,
                                      const DiagnosticsQueueBatch& batch) {
    DiagnosticsUploadBatchDTO dto{platform, appVersion, {}};
    dto.events.reserve(batch.events.size());
    for (const auto& event : batch.events)
        dto.events.append({event.timestamp, event.level, event.category, event.message, event.metadata});
    return dto;
}

// The HTTP status of a server answer outside 2xx; nothing for every other failure.
std::optional<int> refusedStatus(std::exception_ptr failure) {
    // An exception_ptr is inspected by rethrowing it, so it must not be null. An APIError of
    // another kind falls out of its handler and reaches the same empty return as a foreign
    // exception.
    try {
        std::rethrow_exception(failure);
    } catch (const APIError& error) {
        if (error.kind() == APIError::Case::httpStatus) return error.statusCode();
    } catch (...) {
    }
    return std::nullopt;
}

} // namespace

DiagnosticsUploader::DiagnosticsUploader(std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                                         std::shared_ptr<diagnostics::DiagnosticsUploadConsent> consent,
                                         QString platform, QString appVersion,
                                         diagnostics::DiagnosticsClient diagnostics, Send send)
    : m_state(
          std::make_shared<State>(State{std::move(queue), std::move(consent), std::move(platform),
                                        std::move(appVersion), std::move(diagnostics), std::move(send)})) {}

DiagnosticsUploader::DiagnosticsUploader(std::shared_ptr<diagnostics::DiagnosticsUploadQueue> queue,
                                         std::shared_ptr<diagnostics::DiagnosticsUploadConsent> consent,
                                         QString platform, QString appVersion,
                                         diagnostics::DiagnosticsClient diagnostics, const APIClient& client)
    : DiagnosticsUploader(std::move(queue), std::move(consent), std::move(platform), std::move(appVersion),
                          std::move(diagnostics), [client](APIEndpoint<DiagnosticsUploadAccepted> endpoint) {
                              // The lambda holds its own copy of the client, so the reference
                              // passed in need not outlive this constructor.
                              return client.send(std::move(endpoint));
                          }) {}

QCoro::Task<DiagnosticsFlushResult> DiagnosticsUploader::flushDetailed() const {
    // The coroutine frame holds its own reference, so the state outlives a suspension even if the
    // uploader is destroyed meanwhile.
    const std::shared_ptr<State> state = m_state;
    // A withdrawn consent empties the queue, also while another run is in flight.
    if (!state->consent->isEnabled()) {
        // Placed before the test of the two flags, so withdrawing consent still empties the queue
        // after a 404 has switched sending off.
        auto emptying = emptyQueue(state);
        co_await emptying;
        co_return DiagnosticsFlushResult::empty();
    }
    if (state->endpointMissing || state->isFlushing) co_return DiagnosticsFlushResult::empty();
    // No suspension lies between the test and this line, so two calls interleaved on one thread
    // cannot both start a run. The second gets an empty result at once and does not wait for the
    // first.
    state->isFlushing = true;
    auto running = run(state);
    DiagnosticsFlushResult result = co_await running;
    state->isFlushing = false;
    co_return result;
}

QCoro::Task<int> DiagnosticsUploader::flush() const {
    auto running = flushDetailed();
    const DiagnosticsFlushResult result = co_await running;
    // Zero can mean an empty queue, withdrawn consent, a run already in flight or a failure.
    co_return result.sent;
}

QCoro::Task<> DiagnosticsUploader::emptyQueue(std::shared_ptr<State> state) {
    // The failure's description, when the queue could not be emptied.
    auto removing = async::offThread([queue =
                                          state->queue]() -> std::optional<diagnostics::DiagnosticsMetadata> {
        // The exception is turned into metadata inside the off-thread work, so the co_await yields
        // a plain value and the coroutine itself makes the report.
        try {
            queue->removeAll();
            return std::nullopt;
        } catch (const std::exception& error) {
            return diagnostics::DiagnosticsMetadata{
                {QStringLiteral("error_detail"), diagnostics::DiagnosticsErrorDetail::detail(error, 2000)},
                {QStringLiteral("error_domain"), diagnostics::DiagnosticsErrorDetail::domainAndCode(error)}};
        }
    });
    const std::optional<diagnostics::DiagnosticsMetadata> failure = co_await removing;
    if (!failure) co_return;
    state->diagnostics.error(QStringLiteral("diagnostics.upload.clear.failed"),
                             QStringLiteral("Не удалось стереть очередь диагностики после отзыва согласия."),
                             *failure);
}

QCoro::Task<DiagnosticsFlushResult> DiagnosticsUploader::run(std::shared_ptr<State> state) {
    const auto queue = state->queue;
    const auto& report = state->diagnostics;
    // The next batch, or nothing once the queue could not be read (reported).
    const auto nextBatch = [queue] {
        return async::offThread([queue]() -> std::optional<DiagnosticsQueueBatch> {
            try {
                return queue->validatedBatch(batchLimit);
            } catch (...) {
                return std::nullopt;
            }
        });
    };
    // Takes the batch by value: the off-thread work owns its copy, and the loop may replace its
    // own batch.
    const auto acknowledge = [queue](DiagnosticsQueueBatch batch) {
        return async::offThread([queue, batch = std::move(batch)] {
            try {
                return queue->acknowledge(batch) ? Acknowledgement::removed : Acknowledgement::stale;
            } catch (...) {
                return Acknowledgement::failed;
            }
        });
    };
    const QString queueFailed = QStringLiteral("diagnostics.upload.queue.failed");

    DiagnosticsFlushResult result;
    auto taking = nextBatch();
    std::optional<DiagnosticsQueueBatch> batch = co_await taking;
    while (true) {
        // An empty optional stands for a failed read, while an empty queue is a batch with no
        // events. The first is reported as an error, the second is the normal end of the loop.
        if (!batch) {
            report.error(queueFailed,
                         QStringLiteral("Diagnostics queue could not be validated before upload."));
            break;
        }
        if (batch->droppedUnsafeCount > 0) {
            // Counted before the test for an empty batch: if 3 events were dropped and none is
            // left, the 3 are still added and reported before the loop ends. The sum runs over all
            // batches.
            result.droppedUnsafeCount += batch->droppedUnsafeCount;
            report.warning(QStringLiteral("diagnostics.upload.unsafe_dropped"),
                           QStringLiteral("Unsafe diagnostics events were removed before upload."),
                           {{QStringLiteral("dropped_count"), QString::number(batch->droppedUnsafeCount)}});
        }
        if (batch->events.isEmpty()) break;
        if (!passesEventChecks(*batch)) {
            report.error(QStringLiteral("diagnostics.upload.validation.failed"),
                         QStringLiteral("Diagnostics batch failed validation before upload."));
            break;
        }

        std::optional<DiagnosticsUploadAccepted> answer;
        // Kept for use after the try, because C++ allows no co_await inside a catch handler and a
        // refused batch is acknowledged with one.
        std::exception_ptr failure;
        try {
            // Building the endpoint lies inside the try as well: a body that cannot be encoded
            // ends up in failure, has no HTTP status and stops the run with the batch kept.
            auto sending = state->send(DiagnosticsEndpoints::diagnosticsEvents(
                uploadBatch(state->platform, state->appVersion, *batch)));
            answer = co_await sending;
        } catch (...) {
            failure = std::current_exception();
        }

        if (answer) {
            const qsizetype count = batch->events.size();
            // All or nothing: if 49 of 50 events are accepted, the count does not say which one is
            // missing, so nothing is acknowledged and none of the 50 is added to sent.
            if (answer->accepted != count) {
                report.warning(QStringLiteral("diagnostics.upload.partial_ack"),
                               QStringLiteral("Server did not confirm the entire diagnostics batch."),
                               {{QStringLiteral("accepted_count"), QString::number(answer->accepted)},
                                {QStringLiteral("batch_count"), QString::number(count)}});
                break;
            }
            // Added before the acknowledgement: 50 accepted events raise sent by 50 even if the
            // queue then fails or turns out stale, because the server has confirmed them.
            result.sent += int(count);
            for (const auto& event : batch->events) {
                // Gathers the ids of the problem reports the server has now confirmed; an event of
                // that category without a "report_id" adds nothing.
                const auto id = event.metadata.constFind(QStringLiteral("report_id"));
                if (event.category == QLatin1String("problem.report") && id != event.metadata.cend())
                    result.confirmedReportIDs.insert(*id);
            }
            auto acknowledging = acknowledge(*batch);
            const Acknowledgement outcome = co_await acknowledging;
            // Failed and stale both end the loop, since the batch may still be queued and taking
            // the next one could send the same events again.
            if (outcome == Acknowledgement::failed) break;
            if (outcome == Acknowledgement::stale) {
                report.warning(QStringLiteral("diagnostics.upload.queue.changed"),
                               QStringLiteral("Diagnostics queue changed while a batch was in flight."));
                break;
            }
        } else {
            const std::optional<int> status = refusedStatus(failure);
            // Tested before the general range, since 404 also lies within 400 to 499 and the batch
            // would otherwise be acknowledged as refused. An empty status compares unequal to 404.
            if (status == 404) {
                // Nothing in run resets this, so later flushes on the same state return at once.
                // The batch is not acknowledged and stays queued.
                state->endpointMissing = true;
                report.warning(QStringLiteral("diagnostics.upload.endpoint.missing"),
                               QStringLiteral("Сервер не принимает диагностику: ручка отвечает 404. До "
                                              "перезапуска не отправляем."),
                               {{QStringLiteral("events_pending"), QString::number(batch->events.size())}});
                break;
            }
            // Any other refusal but 429 is for good: the batch goes, the run goes on.
            if (!status || *status < 400 || *status > 499 || *status == 429) break;
            // Reached by 4xx answers other than 404 and 429. A 422 drops the batch, so it cannot
            // hold up the events behind it; a 429, a 503 or a network failure has already left the
            // loop with the batch kept. Dropped events do not count as sent.
            auto dropping = acknowledge(*batch);
            const Acknowledgement outcome = co_await dropping;
            if (outcome == Acknowledgement::failed) {
                report.error(queueFailed,
                             QStringLiteral("Diagnostics queue could not remove a rejected batch."));
                break;
            }
            // Ends without a report, unlike a stale queue after a successful send.
            if (outcome == Acknowledgement::stale) break;
        }
        // Reached only once the last batch was removed, so each round works on new events and the
        // loop moves towards an empty queue.
        auto next = nextBatch();
        batch = co_await next;
    }
    co_return result;
}

} // namespace sorvel::api
