#pragma once

// Our declarations of the few onnxruntime C API entries the session tuning uses, from
// include/onnxruntime/core/session/onnxruntime_c_api.h of onnxruntime 1.27 (the library the
// sherpa-onnx npm package ships, without a header). OrtApi is a table of function pointers whose
// order never changes between versions; only the entries used are named, the others are kept as
// untyped slots, and the static_asserts hold each named entry at its place in the table. Only the
// session tuning and the decoder's step form, which runs through it, include this file.

#include <cstddef>
#include <cstdint>

extern "C" {

struct OrtStatus;
struct OrtEnv;
struct OrtSession;
struct OrtSessionOptions;
struct OrtRunOptions;
struct OrtValue;
struct OrtMemoryInfo;
struct OrtAllocator;
struct OrtTensorTypeAndShapeInfo;

struct OrtApi {
    // code: OrtErrorCode, 1 for a failure of onnxruntime's own (ORT_FAIL).
    OrtStatus* (*CreateStatus)(int code, const char* message) noexcept;
    void* getErrorCode;
    const char* (*GetErrorMessage)(const OrtStatus* status) noexcept;
    void* fromCreateEnvToDisableTelemetryEvents[4];
    OrtStatus* (*CreateSession)(const OrtEnv* env, const char* modelPath, const OrtSessionOptions* options,
                                OrtSession** out) noexcept;
    void* createSessionFromArray;
    OrtStatus* (*Run)(OrtSession* session, const OrtRunOptions* runOptions, const char* const* inputNames,
                      const OrtValue* const* inputs, size_t inputCount, const char* const* outputNames,
                      size_t outputCount, OrtValue** outputs) noexcept;
    void* fromCreateSessionOptionsToSetOptimizedModelFilePath[2];
    OrtStatus* (*CloneSessionOptions)(const OrtSessionOptions* in, OrtSessionOptions** out) noexcept;
    void* fromSetSessionExecutionModeToSetSessionGraphOptimizationLevel[11];
    OrtStatus* (*SetIntraOpNumThreads)(OrtSessionOptions* options, int threads) noexcept;
    void* fromSetInterOpNumThreadsToRunOptionsUnsetTerminate[23];
    // type: ONNXTensorElementDataType, 1 for float, 7 for int64.
    OrtStatus* (*CreateTensorAsOrtValue)(OrtAllocator* allocator, const int64_t* shape, size_t shapeLength, int type,
                                         OrtValue** out) noexcept;
    OrtStatus* (*CreateTensorWithDataAsOrtValue)(const OrtMemoryInfo* info, void* data, size_t dataBytes,
                                                 const int64_t* shape, size_t shapeLength, int type,
                                                 OrtValue** out) noexcept;
    void* isTensor;
    OrtStatus* (*GetTensorMutableData)(OrtValue* value, void** out) noexcept;
    void* fromFillStringTensorToSetDimensions[8];
    OrtStatus* (*GetTensorElementType)(const OrtTensorTypeAndShapeInfo* info, int* out) noexcept;
    OrtStatus* (*GetDimensionsCount)(const OrtTensorTypeAndShapeInfo* info, size_t* out) noexcept;
    OrtStatus* (*GetDimensions)(const OrtTensorTypeAndShapeInfo* info, int64_t* values, size_t count) noexcept;
    void* fromGetSymbolicDimensionsToGetTensorShapeElementCount[2];
    OrtStatus* (*GetTensorTypeAndShape)(const OrtValue* value, OrtTensorTypeAndShapeInfo** out) noexcept;
    void* fromGetTypeInfoToCreateMemoryInfo[3];
    // type: OrtAllocatorType, 0 for the device allocator; memoryType: OrtMemType, 0 for the default.
    OrtStatus* (*CreateCpuMemoryInfo)(int type, int memoryType, OrtMemoryInfo** out) noexcept;
    void* fromCompareMemoryInfoToAllocatorGetInfo[8];
    OrtStatus* (*GetAllocatorWithDefaultOptions)(OrtAllocator** out) noexcept;
    void* fromAddFreeDimensionOverrideToReleaseEnv[14];
    void (*ReleaseStatus)(OrtStatus* status) noexcept;
    void (*ReleaseMemoryInfo)(OrtMemoryInfo* info) noexcept;
    void (*ReleaseSession)(OrtSession* session) noexcept;
    void (*ReleaseValue)(OrtValue* value) noexcept;
    void* fromReleaseRunOptionsToReleaseTypeInfo[2];
    void (*ReleaseTensorTypeAndShapeInfo)(OrtTensorTypeAndShapeInfo* info) noexcept;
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

static_assert(offsetof(OrtApi, CreateStatus) == 0);
static_assert(offsetof(OrtApi, GetErrorMessage) == 2 * sizeof(void*));
static_assert(offsetof(OrtApi, CreateSession) == 7 * sizeof(void*));
static_assert(offsetof(OrtApi, Run) == 9 * sizeof(void*));
static_assert(offsetof(OrtApi, CloneSessionOptions) == 12 * sizeof(void*));
static_assert(offsetof(OrtApi, SetIntraOpNumThreads) == 24 * sizeof(void*));
static_assert(offsetof(OrtApi, CreateTensorAsOrtValue) == 48 * sizeof(void*));
static_assert(offsetof(OrtApi, CreateTensorWithDataAsOrtValue) == 49 * sizeof(void*));
static_assert(offsetof(OrtApi, GetTensorMutableData) == 51 * sizeof(void*));
static_assert(offsetof(OrtApi, GetTensorElementType) == 60 * sizeof(void*));
static_assert(offsetof(OrtApi, GetDimensionsCount) == 61 * sizeof(void*));
static_assert(offsetof(OrtApi, GetDimensions) == 62 * sizeof(void*));
static_assert(offsetof(OrtApi, GetTensorTypeAndShape) == 65 * sizeof(void*));
static_assert(offsetof(OrtApi, CreateCpuMemoryInfo) == 69 * sizeof(void*));
static_assert(offsetof(OrtApi, GetAllocatorWithDefaultOptions) == 78 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseStatus) == 93 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseMemoryInfo) == 94 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseSession) == 95 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseValue) == 96 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseTensorTypeAndShapeInfo) == 99 * sizeof(void*));
static_assert(offsetof(OrtApi, ReleaseSessionOptions) == 100 * sizeof(void*));
static_assert(offsetof(OrtApi, AddSessionConfigEntry) == 130 * sizeof(void*));
