#pragma once

// Our declarations of the few onnxruntime C API entries the session tuning uses, from
// include/onnxruntime/core/session/onnxruntime_c_api.h of onnxruntime 1.27 (the library the
// sherpa-onnx npm package ships, without a header). OrtApi is a table of function pointers whose
// order never changes between versions; only the entries used are named, the others are kept as
// untyped slots, and the static_asserts hold each named entry at its place in the table. Nothing
// outside OnnxSessionTuning includes this file.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;

struct OrtApi {
    void* createStatus;
    void* getErrorCode;
    const char* (*GetErrorMessage)(const OrtStatus* status) noexcept;
    void* fromCreateEnvToDisableTelemetryEvents[4];
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* modelPath, const OrtSessionOptions* options,
                                OrtSession** out) noexcept;
    void* fromCreateSessionFromArrayToSetOptimizedModelFilePath[4];
    OrtStatus* (*CloneSessionOptions)(const OrtSessionOptions* in, OrtSessionOptions** out) noexcept;
    void* fromSetSessionExecutionModeToSetSessionGraphOptimizationLevel[11];
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads) noexcept;
    void* fromSetInterOpNumThreadsToReleaseModelMetadata[68];
    void (*ReleaseStatus)(OrtStatus* status) noexcept;
    void* releaseMemoryInfo;
    void (*ReleaseSession)(OrtSession* session) noexcept;
    void* fromReleaseValueToReleaseTensorTypeAndShapeInfo[4];
    void (*ReleaseSessionOptions)(OrtSessionOptions* options) noexcept;
    void* fromReleaseCustomOpDomainToGetTensorMemoryInfo[29];
    OrtStatus* (*AddSessionConfigEntry)(OrtSessionOptions* options, const char* key,
                                        const char* value) noexcept;
};

struct OrtApiBase {
    const OrtApi* (*GetApi)(uint32_t version) noexcept;
    const char* (*GetVersionString)() noexcept;
};

} // extern "C"

// The API version these declarations were written for; a library older than it gives no table.
constexpr uint32_t ortApiVersion = 27;

static_assert(offsetof(OrtApi, GetErrorMessage) == 2 * sizeof(void*));
static_assert(offsetof(OrtApi, CreateSession) == 7 * sizeof(void*));
static_assert(offsetof(OrtApi, CloneSessionOptions) == 12 * sizeof(void*));
static_assert(offsetof(OrtApi, SetIntraOpNumThreads) == 24 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseStatus) == 93 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseSession) == 95 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseSessionOptions) == 100 * sizeof(void*));
static_assert(offsetof(OrtApi, AddSessionConfigEntry) == 130 * sizeof(void*));
