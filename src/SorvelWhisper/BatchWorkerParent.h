#pragma once

namespace sorvel::whisper {

// The environment variable by which the application names itself to the transcription worker it
// starts. The worker compares its parent with it once its death signal is armed: a parent that
// ended while the worker was still loading is noticed, as the worker has been adopted by then.
inline constexpr char batchWorkerParentVariable[] = "SORVEL_WORKER_PARENT_PID";

} // namespace sorvel::whisper
