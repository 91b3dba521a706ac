// The slice of the WebGPU C ABI this program calls, declared to match the prebuilt Dawn library we
// link (libwebgpu_wrapper.so from the pinned npm package), which ships no header. Names are the
// ABI's own; an enum lists what the program passes, reads back or names in its reports, not the
// ABI's whole set. Struct members carry the ABI's initial values, so a designated initialiser that
// leaves a member out gets what the library expects by default.
// The library is a newer Dawn than its package's published webgpu.h: where the two differ, the
// binary wins, and tests/orvane/gpu/abi_test.cpp proves each such layout on the real device. Sizes below
// are for x86-64; a mismatch corrupts memory silently, so check the binary before extending.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

// ---- scalars, sentinels and handles ------------------------------------------------------------

using WGPUFlags = uint64_t;
using WGPUBool = uint32_t;

// A string view whose length is this sentinel is NUL-terminated (or absent when data is null).
constexpr size_t WGPU_STRLEN = SIZE_MAX;
// Passed as a buffer range size, this means "from the offset to the end of the buffer";
// WGPU_WHOLE_MAP_SIZE plays the same part for the map calls, whose offset and size are size_t.
constexpr uint64_t WGPU_WHOLE_SIZE = UINT64_MAX;
constexpr size_t WGPU_WHOLE_MAP_SIZE = SIZE_MAX;
// These UINT32_MAX sentinels read as "not given", and the library derives the value instead: a
// view whose arrayLayerCount is left undefined covers every layer from baseArrayLayer to the last.
constexpr uint32_t WGPU_ARRAY_LAYER_COUNT_UNDEFINED = UINT32_MAX;
constexpr uint32_t WGPU_MIP_LEVEL_COUNT_UNDEFINED = UINT32_MAX;
constexpr uint32_t WGPU_COPY_STRIDE_UNDEFINED = UINT32_MAX;
constexpr uint32_t WGPU_DEPTH_SLICE_UNDEFINED = UINT32_MAX;
constexpr uint32_t WGPU_QUERY_SET_INDEX_UNDEFINED = UINT32_MAX;
// Every WGPULimits member starts at one of these two sentinels, so a required-limits struct that
// names only maxBufferSize still asks for the default of every other limit.
constexpr uint32_t WGPU_LIMIT_U32_UNDEFINED = UINT32_MAX;
constexpr uint64_t WGPU_LIMIT_U64_UNDEFINED = UINT64_MAX;
// NaN is why <cmath> is included; it compares unequal even to itself, so test it with std::isnan,
// and give depthClearValue a real value in [0, 1] whenever depthLoadOp is Clear.
constexpr float WGPU_DEPTH_CLEAR_VALUE_UNDEFINED = NAN;

using WGPUAdapter = struct WGPUAdapterImpl*;
using WGPUBindGroup = struct WGPUBindGroupImpl*;
using WGPUBindGroupLayout = struct WGPUBindGroupLayoutImpl*;
using WGPUBuffer = struct WGPUBufferImpl*;
using WGPUCommandBuffer = struct WGPUCommandBufferImpl*;
using WGPUCommandEncoder = struct WGPUCommandEncoderImpl*;
using WGPUComputePassEncoder = struct WGPUComputePassEncoderImpl*;
using WGPUComputePipeline = struct WGPUComputePipelineImpl*;
using WGPUDevice = struct WGPUDeviceImpl*;
using WGPUInstance = struct WGPUInstanceImpl*;
using WGPUPipelineLayout = struct WGPUPipelineLayoutImpl*;
using WGPUQuerySet = struct WGPUQuerySetImpl*;
using WGPUQueue = struct WGPUQueueImpl*;
using WGPURenderPassEncoder = struct WGPURenderPassEncoderImpl*;
using WGPURenderPipeline = struct WGPURenderPipelineImpl*;
using WGPUSampler = struct WGPUSamplerImpl*;
using WGPUShaderModule = struct WGPUShaderModuleImpl*;
using WGPUSurface = struct WGPUSurfaceImpl*;
using WGPUTexture = struct WGPUTextureImpl*;
using WGPUTextureView = struct WGPUTextureViewImpl*;

// ---- enumerations (fixed 32-bit: values the library reports outside these lists stay valid) ----

enum WGPUAdapterType : uint32_t {
    // Read back through WGPUAdapterInfo::adapterType; zero has no name in this list, so a
    // value-initialised info holds an adapter type that matches none of these.
    WGPUAdapterType_DiscreteGPU = 0x1,
    WGPUAdapterType_IntegratedGPU = 0x2,
    WGPUAdapterType_CPU = 0x3,
    WGPUAdapterType_Unknown = 0x4,
};

enum WGPUAddressMode : uint32_t {
    WGPUAddressMode_Undefined = 0x0,
    WGPUAddressMode_ClampToEdge = 0x1,
    WGPUAddressMode_Repeat = 0x2,
    WGPUAddressMode_MirrorRepeat = 0x3,
};

// Undefined in WGPURequestAdapterOptions lets the library choose the backend; the numbers are not
// consecutive, so compare a reported backend by name rather than by range.
enum WGPUBackendType : uint32_t {
    WGPUBackendType_Undefined = 0x0,
    WGPUBackendType_Null = 0x1,
    WGPUBackendType_Vulkan = 0x6,
    WGPUBackendType_OpenGL = 0x7,
    WGPUBackendType_OpenGLES = 0x8,
};

// A blend component computes src*srcFactor combined with dst*dstFactor by its operation; ordinary
// alpha blending is Add with SrcAlpha and OneMinusSrcAlpha, so a source alpha of 0.25 keeps 75% of
// the destination colour.
enum WGPUBlendFactor : uint32_t {
    WGPUBlendFactor_Undefined = 0x0,
    WGPUBlendFactor_Zero = 0x1,
    WGPUBlendFactor_One = 0x2,
    WGPUBlendFactor_Src = 0x3,
    WGPUBlendFactor_OneMinusSrc = 0x4,
    WGPUBlendFactor_SrcAlpha = 0x5,
    WGPUBlendFactor_OneMinusSrcAlpha = 0x6,
    WGPUBlendFactor_Dst = 0x7,
    WGPUBlendFactor_OneMinusDst = 0x8,
    WGPUBlendFactor_DstAlpha = 0x9,
    WGPUBlendFactor_OneMinusDstAlpha = 0xA,
    WGPUBlendFactor_Constant = 0xC,
    WGPUBlendFactor_OneMinusConstant = 0xD,
};

enum WGPUBlendOperation : uint32_t {
    WGPUBlendOperation_Undefined = 0x0,
    WGPUBlendOperation_Add = 0x1,
    WGPUBlendOperation_Subtract = 0x2,
    WGPUBlendOperation_ReverseSubtract = 0x3,
    WGPUBlendOperation_Min = 0x4,
    WGPUBlendOperation_Max = 0x5,
};

// Zero means the layout entry does not use this kind of binding; Undefined means "the default type".
enum WGPUBufferBindingType : uint32_t {
    WGPUBufferBindingType_BindingNotUsed = 0x0,
    WGPUBufferBindingType_Undefined = 0x1,
    WGPUBufferBindingType_Uniform = 0x2,
    WGPUBufferBindingType_Storage = 0x3,
    WGPUBufferBindingType_ReadOnlyStorage = 0x4,
};

// Zero is not a valid mode: every callback info must name one.
enum WGPUCallbackMode : uint32_t {
    WGPUCallbackMode_WaitAnyOnly = 0x1,
    WGPUCallbackMode_AllowProcessEvents = 0x2,
    WGPUCallbackMode_AllowSpontaneous = 0x3,
};

// Used both for depth tests and for comparison samplers; the numbering skips values, so never
// derive a comparison by arithmetic on its neighbours.
enum WGPUCompareFunction : uint32_t {
    WGPUCompareFunction_Undefined = 0x0,
    WGPUCompareFunction_Never = 0x1,
    WGPUCompareFunction_Less = 0x2,
    WGPUCompareFunction_LessEqual = 0x4,
    WGPUCompareFunction_Greater = 0x5,
    WGPUCompareFunction_GreaterEqual = 0x7,
    WGPUCompareFunction_Always = 0x8,
};

enum WGPUCompilationInfoRequestStatus : uint32_t {
    WGPUCompilationInfoRequestStatus_Success = 0x1,
    WGPUCompilationInfoRequestStatus_CallbackCancelled = 0x2,
};

enum WGPUCompilationMessageType : uint32_t {
    WGPUCompilationMessageType_Error = 0x1,
    WGPUCompilationMessageType_Warning = 0x2,
    WGPUCompilationMessageType_Info = 0x3,
};

// Auto is zero, so a configuration that leaves alphaMode out lets the library choose from the
// modes the surface supports.
enum WGPUCompositeAlphaMode : uint32_t {
    WGPUCompositeAlphaMode_Auto = 0x0,
    WGPUCompositeAlphaMode_Opaque = 0x1,
    WGPUCompositeAlphaMode_Premultiplied = 0x2,
    WGPUCompositeAlphaMode_Unpremultiplied = 0x3,
    WGPUCompositeAlphaMode_Inherit = 0x4,
};

enum WGPUCullMode : uint32_t {
    WGPUCullMode_Undefined = 0x0,
    WGPUCullMode_None = 0x1,
    WGPUCullMode_Front = 0x2,
    WGPUCullMode_Back = 0x3,
};

// Destroyed is the reason reported after wgpuDeviceDestroy, and wgpuDeviceForceLoss passes any of
// these to the device-lost callback, so each branch of a lost-device handler can be reached on
// demand.
enum WGPUDeviceLostReason : uint32_t {
    WGPUDeviceLostReason_Unknown = 0x1,
    WGPUDeviceLostReason_Destroyed = 0x2,
    WGPUDeviceLostReason_CallbackCancelled = 0x3,
    WGPUDeviceLostReason_FailedCreation = 0x4,
};

// Filters and error types number differently (Validation is 0x1 here but 0x2 in WGPUErrorType), so
// match a filter against a reported type by name and never cast one into the other.
enum WGPUErrorFilter : uint32_t {
    WGPUErrorFilter_Validation = 0x1,
    WGPUErrorFilter_OutOfMemory = 0x2,
    WGPUErrorFilter_Internal = 0x3,
};

// A popped scope that caught nothing reports NoError, so success is 0x1 rather than zero, and a
// value-initialised WGPUErrorType matches no outcome at all.
enum WGPUErrorType : uint32_t {
    WGPUErrorType_NoError = 0x1,
    WGPUErrorType_Validation = 0x2,
    WGPUErrorType_OutOfMemory = 0x3,
    WGPUErrorType_Internal = 0x4,
    WGPUErrorType_Unknown = 0x5,
};

enum WGPUFeatureLevel : uint32_t {
    WGPUFeatureLevel_Undefined = 0x0,
    WGPUFeatureLevel_Compatibility = 0x1,
    WGPUFeatureLevel_Core = 0x2,
};

// Standard features only, numbered as this build numbers them (newer headers renumber them, and the
// Dawn-specific range of this build matches no published header, so none of those are declared).
enum WGPUFeatureName : uint32_t {
    // A feature must be present on the adapter (wgpuAdapterHasFeature) before it is listed in
    // WGPUDeviceDescriptor::requiredFeatures; asking for one the adapter lacks fails the device
    // request.
    WGPUFeatureName_DepthClipControl = 0x01,
    WGPUFeatureName_Depth32FloatStencil8 = 0x02,
    WGPUFeatureName_TimestampQuery = 0x03,
    WGPUFeatureName_TextureCompressionBC = 0x04,
    WGPUFeatureName_TextureCompressionBCSliced3D = 0x05,
    WGPUFeatureName_TextureCompressionETC2 = 0x06,
    WGPUFeatureName_TextureCompressionASTC = 0x07,
    WGPUFeatureName_TextureCompressionASTCSliced3D = 0x08,
    WGPUFeatureName_IndirectFirstInstance = 0x09,
    WGPUFeatureName_ShaderF16 = 0x0A,
    WGPUFeatureName_RG11B10UfloatRenderable = 0x0B,
    WGPUFeatureName_BGRA8UnormStorage = 0x0C,
    WGPUFeatureName_Float32Filterable = 0x0D,
    WGPUFeatureName_Float32Blendable = 0x0E,
    WGPUFeatureName_ClipDistances = 0x0F,
    WGPUFeatureName_DualSourceBlending = 0x10,
    WGPUFeatureName_Subgroups = 0x11,
    WGPUFeatureName_CoreFeaturesAndLimits = 0x12,
    // Dawn's: the device may be called from several threads at once (checked against the library's
    // own messages; this build numbers its extensions differently from the published headers).
    WGPUFeatureName_ImplicitDeviceSynchronization = 0x50004,
};

enum WGPUFilterMode : uint32_t {
    WGPUFilterMode_Undefined = 0x0,
    WGPUFilterMode_Nearest = 0x1,
    WGPUFilterMode_Linear = 0x2,
};

enum WGPUFrontFace : uint32_t {
    WGPUFrontFace_Undefined = 0x0,
    WGPUFrontFace_CCW = 0x1,
    WGPUFrontFace_CW = 0x2,
};

enum WGPUIndexFormat : uint32_t {
    WGPUIndexFormat_Undefined = 0x0,
    WGPUIndexFormat_Uint16 = 0x1,
    WGPUIndexFormat_Uint32 = 0x2,
};

enum WGPULoadOp : uint32_t {
    WGPULoadOp_Undefined = 0x0,
    WGPULoadOp_Load = 0x1,
    WGPULoadOp_Clear = 0x2,
};

// Only Success leaves the buffer mapped; after Error, Aborted or CallbackCancelled there is no
// mapped range to read or write.
enum WGPUMapAsyncStatus : uint32_t {
    WGPUMapAsyncStatus_Success = 0x1,
    WGPUMapAsyncStatus_CallbackCancelled = 0x2,
    WGPUMapAsyncStatus_Error = 0x3,
    WGPUMapAsyncStatus_Aborted = 0x4,
};

enum WGPUCreatePipelineAsyncStatus : uint32_t {
    WGPUCreatePipelineAsyncStatus_Success = 0x1,
    WGPUCreatePipelineAsyncStatus_CallbackCancelled = 0x2,
    WGPUCreatePipelineAsyncStatus_ValidationError = 0x3,
    WGPUCreatePipelineAsyncStatus_InternalError = 0x4,
};

enum WGPUMipmapFilterMode : uint32_t {
    WGPUMipmapFilterMode_Undefined = 0x0,
    WGPUMipmapFilterMode_Nearest = 0x1,
    WGPUMipmapFilterMode_Linear = 0x2,
};

// False is zero, so a value-initialised WGPUOptionalBool means False, not Undefined;
// WGPUDepthStencilState therefore names Undefined explicitly as its starting value for
// depthWriteEnabled.
enum WGPUOptionalBool : uint32_t {
    WGPUOptionalBool_False = 0x0,
    WGPUOptionalBool_True = 0x1,
    WGPUOptionalBool_Undefined = 0x2,
};

enum WGPUPopErrorScopeStatus : uint32_t {
    WGPUPopErrorScopeStatus_Success = 0x1,
    WGPUPopErrorScopeStatus_CallbackCancelled = 0x2,
    WGPUPopErrorScopeStatus_Error = 0x3,
};

enum WGPUPowerPreference : uint32_t {
    WGPUPowerPreference_Undefined = 0x0,
    WGPUPowerPreference_LowPower = 0x1,
    WGPUPowerPreference_HighPerformance = 0x2,
};

// Fifo waits for the display's refresh and never tears, Mailbox replaces a queued frame with the
// newest, Immediate may tear; a configuration may ask only for a mode the surface's capabilities
// list.
enum WGPUPresentMode : uint32_t {
    WGPUPresentMode_Undefined = 0x0,
    WGPUPresentMode_Fifo = 0x1,
    WGPUPresentMode_FifoRelaxed = 0x2,
    WGPUPresentMode_Immediate = 0x3,
    WGPUPresentMode_Mailbox = 0x4,
};

enum WGPUPrimitiveTopology : uint32_t {
    WGPUPrimitiveTopology_Undefined = 0x0,
    WGPUPrimitiveTopology_TriangleList = 0x4,
    WGPUPrimitiveTopology_TriangleStrip = 0x5,
};

// Timestamp query sets need WGPUFeatureName_TimestampQuery on the device; their results reach
// memory through wgpuCommandEncoderResolveQuerySet into a buffer with QueryResolve usage.
enum WGPUQueryType : uint32_t {
    WGPUQueryType_Occlusion = 0x1,
    WGPUQueryType_Timestamp = 0x2,
};

enum WGPUQueueWorkDoneStatus : uint32_t {
    WGPUQueueWorkDoneStatus_Success = 0x1,
    WGPUQueueWorkDoneStatus_CallbackCancelled = 0x2,
    WGPUQueueWorkDoneStatus_Error = 0x3,
};

enum WGPURequestAdapterStatus : uint32_t {
    WGPURequestAdapterStatus_Success = 0x1,
    WGPURequestAdapterStatus_CallbackCancelled = 0x2,
    WGPURequestAdapterStatus_Unavailable = 0x3,
    WGPURequestAdapterStatus_Error = 0x4,
};

enum WGPURequestDeviceStatus : uint32_t {
    WGPURequestDeviceStatus_Success = 0x1,
    WGPURequestDeviceStatus_CallbackCancelled = 0x2,
    WGPURequestDeviceStatus_Error = 0x3,
};

enum WGPUSType : uint32_t {
    WGPUSType_ShaderSourceWGSL = 0x2,
    WGPUSType_SurfaceSourceXlibWindow = 0x6,
    WGPUSType_CompatibilityModeLimits = 0x20000,
    WGPUSType_DawnTogglesDescriptor = 0x5000A,
};

enum WGPUSamplerBindingType : uint32_t {
    WGPUSamplerBindingType_BindingNotUsed = 0x0,
    WGPUSamplerBindingType_Undefined = 0x1,
    WGPUSamplerBindingType_Filtering = 0x2,
    WGPUSamplerBindingType_NonFiltering = 0x3,
    WGPUSamplerBindingType_Comparison = 0x4,
};

enum WGPUStatus : uint32_t {
    WGPUStatus_Success = 0x1,
    WGPUStatus_Error = 0x2,
};

// Stencil is unused here; only what a depth-only state needs.
enum WGPUStencilOperation : uint32_t {
    WGPUStencilOperation_Undefined = 0x0,
    WGPUStencilOperation_Keep = 0x1,
};

enum WGPUStorageTextureAccess : uint32_t {
    WGPUStorageTextureAccess_BindingNotUsed = 0x0,
    WGPUStorageTextureAccess_Undefined = 0x1,
    WGPUStorageTextureAccess_WriteOnly = 0x2,
    WGPUStorageTextureAccess_ReadOnly = 0x3,
    WGPUStorageTextureAccess_ReadWrite = 0x4,
};

enum WGPUStoreOp : uint32_t {
    WGPUStoreOp_Undefined = 0x0,
    WGPUStoreOp_Store = 0x1,
    WGPUStoreOp_Discard = 0x2,
};

// This build has no "occluded" outcome; validation failures come back as Error.
enum WGPUSurfaceGetCurrentTextureStatus : uint32_t {
    WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 0x1,
    WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 0x2,
    WGPUSurfaceGetCurrentTextureStatus_Timeout = 0x3,
    WGPUSurfaceGetCurrentTextureStatus_Outdated = 0x4,
    WGPUSurfaceGetCurrentTextureStatus_Lost = 0x5,
    WGPUSurfaceGetCurrentTextureStatus_Error = 0x6,
};

enum WGPUTextureAspect : uint32_t {
    WGPUTextureAspect_Undefined = 0x0,
    WGPUTextureAspect_All = 0x1,
    WGPUTextureAspect_StencilOnly = 0x2,
    WGPUTextureAspect_DepthOnly = 0x3,
};

// 3D is 0x3 here but 0x6 in WGPUTextureViewDimension, where 0x3 means 2DArray, so casting a
// texture's dimension into a view dimension would ask for a 2D array view instead.
enum WGPUTextureDimension : uint32_t {
    WGPUTextureDimension_Undefined = 0x0,
    WGPUTextureDimension_1D = 0x1,
    WGPUTextureDimension_2D = 0x2,
    WGPUTextureDimension_3D = 0x3,
};

// Bytes per texel set copy strides: RGBA8Unorm and BGRA8Unorm take 4, RGBA16Float 8, RGBA32Float
// 16; Depth24Plus has no fixed byte layout, so it cannot be copied to or from a buffer.
enum WGPUTextureFormat : uint32_t {
    WGPUTextureFormat_Undefined = 0x00,
    WGPUTextureFormat_R8Unorm = 0x01,
    WGPUTextureFormat_R16Float = 0x07,
    WGPUTextureFormat_RG8Unorm = 0x08,
    WGPUTextureFormat_R32Float = 0x0C,
    WGPUTextureFormat_R32Uint = 0x0D,
    WGPUTextureFormat_RG16Float = 0x11,
    WGPUTextureFormat_RGBA8Unorm = 0x12,
    WGPUTextureFormat_RGBA8UnormSrgb = 0x13,
    WGPUTextureFormat_BGRA8Unorm = 0x17,
    WGPUTextureFormat_BGRA8UnormSrgb = 0x18,
    WGPUTextureFormat_RGB10A2Unorm = 0x1A,
    WGPUTextureFormat_RG11B10Ufloat = 0x1B,
    WGPUTextureFormat_RG32Float = 0x1D,
    WGPUTextureFormat_RGBA16Float = 0x22,
    WGPUTextureFormat_RGBA32Float = 0x23,
    WGPUTextureFormat_Depth24Plus = 0x28,
    WGPUTextureFormat_Depth24PlusStencil8 = 0x29,
    WGPUTextureFormat_Depth32Float = 0x2A,
};

// Float sampling needs a filterable format; R32Float and the other 32-bit float formats bind as
// UnfilterableFloat unless the device has Float32Filterable, and depth formats bind as Depth.
enum WGPUTextureSampleType : uint32_t {
    WGPUTextureSampleType_BindingNotUsed = 0x0,
    WGPUTextureSampleType_Undefined = 0x1,
    WGPUTextureSampleType_Float = 0x2,
    WGPUTextureSampleType_UnfilterableFloat = 0x3,
    WGPUTextureSampleType_Depth = 0x4,
    WGPUTextureSampleType_Sint = 0x5,
    WGPUTextureSampleType_Uint = 0x6,
};

enum WGPUTextureViewDimension : uint32_t {
    WGPUTextureViewDimension_Undefined = 0x0,
    WGPUTextureViewDimension_1D = 0x1,
    WGPUTextureViewDimension_2D = 0x2,
    WGPUTextureViewDimension_2DArray = 0x3,
    WGPUTextureViewDimension_3D = 0x6,
};

// Attribute sizes in bytes: Float32 4, Float32x2 8, Float32x3 12, Float32x4 16, Float16x2 4,
// Float16x4 8, Unorm8x4 4 (read as floats in [0, 1]) and Uint8x4 4 (read as integers).
enum WGPUVertexFormat : uint32_t {
    WGPUVertexFormat_Uint8x4 = 0x03,
    WGPUVertexFormat_Unorm8x4 = 0x09,
    WGPUVertexFormat_Float16x2 = 0x1A,
    WGPUVertexFormat_Float16x4 = 0x1B,
    WGPUVertexFormat_Float32 = 0x1C,
    WGPUVertexFormat_Float32x2 = 0x1D,
    WGPUVertexFormat_Float32x3 = 0x1E,
    WGPUVertexFormat_Float32x4 = 0x1F,
    WGPUVertexFormat_Uint32 = 0x20,
    WGPUVertexFormat_Uint32x2 = 0x21,
    WGPUVertexFormat_Uint32x3 = 0x22,
    WGPUVertexFormat_Uint32x4 = 0x23,
    WGPUVertexFormat_Sint32 = 0x24,
};

// Instance steps advance once per instance instead of per vertex, so with a stride of 16 instance
// 3 reads from byte 48 of its buffer.
enum WGPUVertexStepMode : uint32_t {
    WGPUVertexStepMode_Undefined = 0x0,
    WGPUVertexStepMode_Vertex = 0x1,
    WGPUVertexStepMode_Instance = 0x2,
};

// With a zero timeout wgpuInstanceWaitAny only polls and returns TimedOut when no listed future
// has finished yet.
enum WGPUWaitStatus : uint32_t {
    WGPUWaitStatus_Success = 0x1,
    WGPUWaitStatus_TimedOut = 0x2,
    WGPUWaitStatus_Error = 0x3,
};

// ---- flags --------------------------------------------------------------------------------------

using WGPUBufferUsage = WGPUFlags;
// Usages combine with |: a readback buffer is MapRead | CopyDst = 0x009; WebGPU allows MapRead
// only alongside CopyDst and MapWrite only alongside CopySrc.
constexpr WGPUBufferUsage WGPUBufferUsage_None = 0x000;
constexpr WGPUBufferUsage WGPUBufferUsage_MapRead = 0x001;
constexpr WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x002;
constexpr WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x004;
constexpr WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x008;
constexpr WGPUBufferUsage WGPUBufferUsage_Index = 0x010;
constexpr WGPUBufferUsage WGPUBufferUsage_Vertex = 0x020;
constexpr WGPUBufferUsage WGPUBufferUsage_Uniform = 0x040;
constexpr WGPUBufferUsage WGPUBufferUsage_Storage = 0x080;
constexpr WGPUBufferUsage WGPUBufferUsage_Indirect = 0x100;
constexpr WGPUBufferUsage WGPUBufferUsage_QueryResolve = 0x200;

using WGPUColorWriteMask = WGPUFlags;
constexpr WGPUColorWriteMask WGPUColorWriteMask_None = 0x0;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Red = 0x1;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Green = 0x2;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Blue = 0x4;
constexpr WGPUColorWriteMask WGPUColorWriteMask_Alpha = 0x8;
// All is 0x1 | 0x2 | 0x4 | 0x8 = 0xF, the value WGPUColorTargetState starts from, so a target
// writes every channel unless its mask is narrowed.
constexpr WGPUColorWriteMask WGPUColorWriteMask_All = 0xF;

using WGPUMapMode = WGPUFlags;
constexpr WGPUMapMode WGPUMapMode_None = 0x0;
// Mapping for Read works only on a buffer created with WGPUBufferUsage_MapRead, and Write only on
// one created with MapWrite.
constexpr WGPUMapMode WGPUMapMode_Read = 0x1;
constexpr WGPUMapMode WGPUMapMode_Write = 0x2;

using WGPUShaderStage = WGPUFlags;
// Visibility is a set of stages: a binding read by both vertex and fragment shaders takes Vertex |
// Fragment = 0x3.
constexpr WGPUShaderStage WGPUShaderStage_None = 0x0;
constexpr WGPUShaderStage WGPUShaderStage_Vertex = 0x1;
constexpr WGPUShaderStage WGPUShaderStage_Fragment = 0x2;
constexpr WGPUShaderStage WGPUShaderStage_Compute = 0x4;

using WGPUTextureUsage = WGPUFlags;
// A sampled texture uploaded through the queue needs TextureBinding | CopyDst = 0x06; a render
// target read back later needs RenderAttachment | CopySrc = 0x11.
constexpr WGPUTextureUsage WGPUTextureUsage_None = 0x00;
constexpr WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x01;
constexpr WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x02;
constexpr WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x04;
constexpr WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x08;
constexpr WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x10;

// ---- basics -------------------------------------------------------------------------------------

// {null, WGPU_STRLEN} is "no string"; {null, 0} and {p, 0} are the empty string.
struct WGPUStringView {
    // These defaults give "no string", so a descriptor whose label is left out carries no label
    // rather than an empty one; a view with an explicit length need not end in NUL, so read
    // exactly length bytes.
    const char* data = nullptr;
    size_t length = WGPU_STRLEN;
};

// This build has one chain type for inputs and outputs alike (no separate ...Out variant).
struct WGPUChainedStruct {
    // The library follows nextInChain link by link, so every struct in a chain must stay alive
    // until the call that receives the head of the chain returns.
    WGPUChainedStruct* next = nullptr;
    WGPUSType sType{};
};

struct WGPUFuture {
    uint64_t id = 0;
};

// wgpuInstanceWaitAny writes completed for each entry; start it at 0 and check it afterwards,
// since one wait can finish several of the listed futures or only some of them.
struct WGPUFutureWaitInfo {
    WGPUFuture future;
    WGPUBool completed = 0;
};

// Components are doubles in the target format's range, 0 to 1 for unorm formats, which is why a
// colour takes 32 bytes.
struct WGPUColor {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 0.0;
};

// Height and depth default to 1, so {256} is a single row 256 texels wide; for a 2D texture
// depthOrArrayLayers counts layers, for a 3D texture it counts slices.
struct WGPUExtent3D {
    uint32_t width = 0;
    uint32_t height = 1;
    uint32_t depthOrArrayLayers = 1;
};

struct WGPUOrigin3D {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
};

// ---- callbacks and their infos ------------------------------------------------------------------
// Every callback takes two caller-owned userdata pointers; infos with a mode decide when it may run.

struct WGPUCompilationInfo;

using WGPUBufferMapCallback = void (*)(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1,
                                       void* userdata2);
using WGPUCompilationInfoCallback = void (*)(WGPUCompilationInfoRequestStatus status,
                                             const WGPUCompilationInfo* compilationInfo, void* userdata1,
                                             void* userdata2);
using WGPUCreateComputePipelineAsyncCallback = void (*)(WGPUCreatePipelineAsyncStatus status,
                                                        WGPUComputePipeline pipeline, WGPUStringView message,
                                                        void* userdata1, void* userdata2);
using WGPUCreateRenderPipelineAsyncCallback = void (*)(WGPUCreatePipelineAsyncStatus status,
                                                       WGPURenderPipeline pipeline, WGPUStringView message,
                                                       void* userdata1, void* userdata2);
using WGPUDeviceLostCallback = void (*)(const WGPUDevice* device, WGPUDeviceLostReason reason, WGPUStringView message,
                                        void* userdata1, void* userdata2);
using WGPUPopErrorScopeCallback = void (*)(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message,
                                           void* userdata1, void* userdata2);
// Carries a message in this build (the package's header still shows the older form without one).
using WGPUQueueWorkDoneCallback = void (*)(WGPUQueueWorkDoneStatus status, WGPUStringView message, void* userdata1,
                                           void* userdata2);
using WGPURequestAdapterCallback = void (*)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                            WGPUStringView message, void* userdata1, void* userdata2);
using WGPURequestDeviceCallback = void (*)(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message,
                                           void* userdata1, void* userdata2);
using WGPUUncapturedErrorCallback = void (*)(const WGPUDevice* device, WGPUErrorType type, WGPUStringView message,
                                             void* userdata1, void* userdata2);

// With AllowProcessEvents the callback runs inside wgpuInstanceProcessEvents, with WaitAnyOnly
// only inside a wgpuInstanceWaitAny on its future; the two userdata pointers come back untouched,
// so what they point to must outlive the callback.
struct WGPUBufferMapCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUBufferMapCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUCompilationInfoCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUCompilationInfoCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUCreateComputePipelineAsyncCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUCreateComputePipelineAsyncCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUCreateRenderPipelineAsyncCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUCreateRenderPipelineAsyncCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUDeviceLostCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUDeviceLostCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUPopErrorScopeCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUPopErrorScopeCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPUQueueWorkDoneCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPUQueueWorkDoneCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

// On Success the callback receives the new adapter (or device, below) as a reference it must keep
// or release; on any other status the handle is null and the message says why.
struct WGPURequestAdapterCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPURequestAdapterCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

struct WGPURequestDeviceCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUCallbackMode mode{};
    WGPURequestDeviceCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

// No mode: uncaptured errors are always reported as they happen.
struct WGPUUncapturedErrorCallbackInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUUncapturedErrorCallback callback = nullptr;
    void* userdata1 = nullptr;
    void* userdata2 = nullptr;
};

// ---- instance, adapter, device ------------------------------------------------------------------

// Chainable on the instance descriptor, the adapter options and the device descriptor. Toggle names
// are Dawn's ("disable_robustness", "timestamp_quantization", ...); unknown names only warn.
struct WGPUDawnTogglesDescriptor {
    // The chain is embedded as the first member, so &toggles.chain, which equals &toggles, is what
    // goes into a nextInChain; two enabled toggles need enabledToggleCount 2 and an array of two C
    // strings.
    WGPUChainedStruct chain{nullptr, WGPUSType_DawnTogglesDescriptor};
    size_t enabledToggleCount = 0;
    const char* const* enabledToggles = nullptr;
    size_t disabledToggleCount = 0;
    const char* const* disabledToggles = nullptr;
};

struct WGPUInstanceCapabilities {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUBool timedWaitAnyEnable = 0;  // needed for wgpuInstanceWaitAny with a non-zero timeout
    // Caps how many futures one timed wgpuInstanceWaitAny may pass.
    size_t timedWaitAnyMaxCount = 0;
};

// This build still embeds capabilities here (newer headers take required instance features instead).
struct WGPUInstanceDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUInstanceCapabilities capabilities;
};

// compatibleSurface asks for an adapter that can present to that surface; a non-zero
// forceFallbackAdapter asks for a software adapter, reported as WGPUAdapterType_CPU.
struct WGPURequestAdapterOptions {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUFeatureLevel featureLevel = WGPUFeatureLevel_Undefined;
    WGPUPowerPreference powerPreference = WGPUPowerPreference_Undefined;
    WGPUBool forceFallbackAdapter = 0;
    WGPUBackendType backendType = WGPUBackendType_Undefined;
    WGPUSurface compatibleSurface = nullptr;
};

// Strings are owned by the library until wgpuAdapterInfoFreeMembers.
struct WGPUAdapterInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    // Each view carries its length and need not end in NUL, so copy length bytes before
    // wgpuAdapterInfoFreeMembers releases the strings.
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType = WGPUBackendType_Undefined;
    WGPUAdapterType adapterType{};
    uint32_t vendorID = 0;
    uint32_t deviceID = 0;
    uint32_t subgroupMinSize = 0;
    uint32_t subgroupMaxSize = 0;
};

// The array is owned by the library until wgpuSupportedFeaturesFreeMembers.
struct WGPUSupportedFeatures {
    // Filled by wgpuAdapterGetFeatures with featureCount entries, which can include Dawn-range
    // numbers that match no name in WGPUFeatureName.
    size_t featureCount = 0;
    const WGPUFeatureName* features = nullptr;
};

// Undefined members, passed as required limits, ask for the default. In this build the per-stage
// storage limits live in WGPUCompatibilityModeLimits (chained), and immediates close the struct.
struct WGPULimits {
    // wgpuAdapterGetLimits and wgpuDeviceGetLimits overwrite every member, so the undefined
    // defaults matter only for required limits; requiring a value beyond the adapter's own fails
    // the device request.
    WGPUChainedStruct* nextInChain = nullptr;
    uint32_t maxTextureDimension1D = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxTextureDimension2D = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxTextureDimension3D = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxTextureArrayLayers = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxBindGroups = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxBindGroupsPlusVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxBindingsPerBindGroup = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxSampledTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxSamplersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxStorageBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxStorageTexturesPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxUniformBuffersPerShaderStage = WGPU_LIMIT_U32_UNDEFINED;
    uint64_t maxUniformBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
    uint64_t maxStorageBufferBindingSize = WGPU_LIMIT_U64_UNDEFINED;
    uint32_t minUniformBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t minStorageBufferOffsetAlignment = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxVertexBuffers = WGPU_LIMIT_U32_UNDEFINED;
    uint64_t maxBufferSize = WGPU_LIMIT_U64_UNDEFINED;
    uint32_t maxVertexAttributes = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxVertexBufferArrayStride = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxInterStageShaderVariables = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxColorAttachments = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxColorAttachmentBytesPerSample = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeWorkgroupStorageSize = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeInvocationsPerWorkgroup = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeWorkgroupSizeX = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeWorkgroupSizeY = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeWorkgroupSizeZ = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxComputeWorkgroupsPerDimension = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxImmediateSize = WGPU_LIMIT_U32_UNDEFINED;
};

struct WGPUCompatibilityModeLimits {
    WGPUChainedStruct chain{nullptr, WGPUSType_CompatibilityModeLimits};
    // Reached through WGPULimits::nextInChain = &compat.chain; like WGPULimits, each member starts
    // undefined and so asks for the default unless set.
    uint32_t maxStorageBuffersInVertexStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxStorageTexturesInVertexStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxStorageBuffersInFragmentStage = WGPU_LIMIT_U32_UNDEFINED;
    uint32_t maxStorageTexturesInFragmentStage = WGPU_LIMIT_U32_UNDEFINED;
};

struct WGPUQueueDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
};

// requiredFeatures points at requiredFeatureCount names, and a null requiredLimits asks for the
// default of every limit; the two callback infos are embedded by value, and their userdata must
// stay valid as long as the device can report.
struct WGPUDeviceDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    size_t requiredFeatureCount = 0;
    const WGPUFeatureName* requiredFeatures = nullptr;
    const WGPULimits* requiredLimits = nullptr;
    WGPUQueueDescriptor defaultQueue;
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
};

// ---- surfaces -----------------------------------------------------------------------------------

struct WGPUSurfaceSourceXlibWindow {
    // display is the Xlib Display* passed as void* and window the X window id in 64 bits; the
    // surface descriptor's nextInChain takes &source.chain.
    WGPUChainedStruct chain{nullptr, WGPUSType_SurfaceSourceXlibWindow};
    void* display = nullptr;
    uint64_t window = 0;
};

struct WGPUSurfaceDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;  // one of the surface sources above
    WGPUStringView label;
};

// Arrays are owned by the library until wgpuSurfaceCapabilitiesFreeMembers.
struct WGPUSurfaceCapabilities {
    // Queried per adapter: formats, presentModes and alphaModes list what wgpuSurfaceConfigure
    // accepts for that adapter, and usages the texture usages the surface allows.
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureUsage usages = WGPUTextureUsage_None;
    size_t formatCount = 0;
    const WGPUTextureFormat* formats = nullptr;
    size_t presentModeCount = 0;
    const WGPUPresentMode* presentModes = nullptr;
    size_t alphaModeCount = 0;
    const WGPUCompositeAlphaMode* alphaModes = nullptr;
};

// Width and height are in pixels and must be non-zero; configure again after a resize or after
// wgpuSurfaceGetCurrentTexture reports Outdated.
struct WGPUSurfaceConfiguration {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUDevice device = nullptr;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment;
    uint32_t width = 0;
    uint32_t height = 0;
    size_t viewFormatCount = 0;
    const WGPUTextureFormat* viewFormats = nullptr;
    WGPUCompositeAlphaMode alphaMode = WGPUCompositeAlphaMode_Auto;
    WGPUPresentMode presentMode = WGPUPresentMode_Undefined;
};

// The caller owns `texture` (a new reference) whenever it is not null.
struct WGPUSurfaceTexture {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTexture texture = nullptr;
    // Check this before touching texture: only the two Success values give a texture to render;
    // SuboptimalSuccess still renders, but the configuration no longer fits the surface.
    WGPUSurfaceGetCurrentTextureStatus status{};
};

// ---- buffers, textures, samplers ----------------------------------------------------------------

struct WGPUBufferDescriptor {
    // size is in bytes; a non-zero mappedAtCreation needs a size that is a multiple of 4 and
    // leaves the buffer mapped until wgpuBufferUnmap, which must come before any GPU use.
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUBufferUsage usage = WGPUBufferUsage_None;
    uint64_t size = 0;
    WGPUBool mappedAtCreation = 0;
};

// viewFormats lists extra formats that views may use, such as RGBA8UnormSrgb for an RGBA8Unorm
// texture; a count of 0 allows views only in the texture's own format.
struct WGPUTextureDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUTextureUsage usage = WGPUTextureUsage_None;
    WGPUTextureDimension dimension = WGPUTextureDimension_Undefined;
    WGPUExtent3D size;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    uint32_t mipLevelCount = 1;
    uint32_t sampleCount = 1;
    size_t viewFormatCount = 0;
    const WGPUTextureFormat* viewFormats = nullptr;
};

// Undefined format and dimension, and a usage of None, take the texture's own; aspect picks the
// depth or stencil part of a combined depth-stencil format.
struct WGPUTextureViewDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUTextureViewDimension dimension = WGPUTextureViewDimension_Undefined;
    uint32_t baseMipLevel = 0;
    uint32_t mipLevelCount = WGPU_MIP_LEVEL_COUNT_UNDEFINED;
    uint32_t baseArrayLayer = 0;
    uint32_t arrayLayerCount = WGPU_ARRAY_LAYER_COUNT_UNDEFINED;
    WGPUTextureAspect aspect = WGPUTextureAspect_Undefined;
    WGPUTextureUsage usage = WGPUTextureUsage_None;
};

// Undefined address and filter modes take the defaults ClampToEdge and Nearest; maxAnisotropy
// above 1 needs Linear mag, min and mipmap filters, and any compare other than Undefined makes a
// comparison sampler.
struct WGPUSamplerDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUAddressMode addressModeU = WGPUAddressMode_Undefined;
    WGPUAddressMode addressModeV = WGPUAddressMode_Undefined;
    WGPUAddressMode addressModeW = WGPUAddressMode_Undefined;
    WGPUFilterMode magFilter = WGPUFilterMode_Undefined;
    WGPUFilterMode minFilter = WGPUFilterMode_Undefined;
    WGPUMipmapFilterMode mipmapFilter = WGPUMipmapFilterMode_Undefined;
    float lodMinClamp = 0.0f;
    float lodMaxClamp = 32.0f;
    WGPUCompareFunction compare = WGPUCompareFunction_Undefined;
    uint16_t maxAnisotropy = 1;
};

// count is the number of slots; timestamp writes index into them, and
// wgpuCommandEncoderResolveQuerySet writes 8 bytes per query into its destination.
struct WGPUQuerySetDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUQueryType type{};
    uint32_t count = 0;
};

// ---- copies -------------------------------------------------------------------------------------

struct WGPUTexelCopyBufferLayout {
    uint64_t offset = 0;
    // A 100-texel RGBA8Unorm row is 400 bytes and so takes a stride of 512 in a buffer copy;
    // rowsPerImage counts rows between successive layers or slices of a multi-image copy.
    uint32_t bytesPerRow = WGPU_COPY_STRIDE_UNDEFINED;  // a multiple of 256 for buffer copies
    uint32_t rowsPerImage = WGPU_COPY_STRIDE_UNDEFINED;
};

struct WGPUTexelCopyBufferInfo {
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer = nullptr;
};

// origin is counted in texels of the chosen mipLevel, and origin.z selects the first array layer
// or 3D slice.
struct WGPUTexelCopyTextureInfo {
    WGPUTexture texture = nullptr;
    uint32_t mipLevel = 0;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect = WGPUTextureAspect_Undefined;
};

// ---- bind groups and layouts --------------------------------------------------------------------
// In a layout entry exactly one of the four binding layouts has a non-zero type; the others stay
// zero ("binding not used"), which is why these types default to zero rather than to Undefined.

struct WGPUBufferBindingLayout {
    // minBindingSize 0 defers the size check to each draw or dispatch, while a non-zero value is
    // checked once when the bind group is made; hasDynamicOffset makes the bind group's offset a
    // base that SetBindGroup adds to.
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUBufferBindingType type = WGPUBufferBindingType_BindingNotUsed;
    WGPUBool hasDynamicOffset = 0;
    uint64_t minBindingSize = 0;
};

struct WGPUSamplerBindingLayout {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUSamplerBindingType type = WGPUSamplerBindingType_BindingNotUsed;
};

// With sampleType set, an Undefined viewDimension means 2D; multisampled needs a bound view of a
// texture whose sampleCount is above 1.
struct WGPUTextureBindingLayout {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureSampleType sampleType = WGPUTextureSampleType_BindingNotUsed;
    WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;
    WGPUBool multisampled = 0;
};

// format must equal the bound view's format exactly.
struct WGPUStorageTextureBindingLayout {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStorageTextureAccess access = WGPUStorageTextureAccess_BindingNotUsed;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUTextureViewDimension viewDimension = WGPUTextureViewDimension_Undefined;
};

// bindingArraySize is new in this build (0 = not an array); the package's header lacks it.
struct WGPUBindGroupLayoutEntry {
    // binding must match @binding in the shader, and visibility must include each stage that uses
    // it; a stage that uses a binding it cannot see fails pipeline creation.
    WGPUChainedStruct* nextInChain = nullptr;
    uint32_t binding = 0;
    WGPUShaderStage visibility = WGPUShaderStage_None;
    uint32_t bindingArraySize = 0;
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
};

// entryCount entries, each with its own binding number.
struct WGPUBindGroupLayoutDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    size_t entryCount = 0;
    const WGPUBindGroupLayoutEntry* entries = nullptr;
};

// Set only the member matching the layout entry's kind; left at WGPU_WHOLE_SIZE, a 256-byte buffer
// bound at offset 64 exposes 192 bytes, and a uniform offset must be a multiple of
// minUniformBufferOffsetAlignment.
struct WGPUBindGroupEntry {
    WGPUChainedStruct* nextInChain = nullptr;
    uint32_t binding = 0;
    WGPUBuffer buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = WGPU_WHOLE_SIZE;
    WGPUSampler sampler = nullptr;
    WGPUTextureView textureView = nullptr;
};

struct WGPUBindGroupDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUBindGroupLayout layout = nullptr;
    size_t entryCount = 0;
    const WGPUBindGroupEntry* entries = nullptr;
};

// bindGroupLayouts[i] becomes group i, so the array order must match the @group numbers the
// shaders use.
struct WGPUPipelineLayoutDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    size_t bindGroupLayoutCount = 0;
    const WGPUBindGroupLayout* bindGroupLayouts = nullptr;
    uint32_t immediateSize = 0;  // push-constant bytes; needs maxImmediateSize > 0
};

// ---- shaders ------------------------------------------------------------------------------------

struct WGPUShaderSourceWGSL {
    // Attach with nextInChain = &source.chain; code is read for its length, or up to NUL when
    // length is WGPU_STRLEN.
    WGPUChainedStruct chain{nullptr, WGPUSType_ShaderSourceWGSL};
    WGPUStringView code;
};

// Runtime bounds checks cannot be turned off per module: Dawn's only per-module option controls
// strict math. They are a device-wide toggle, "disable_robustness" (WGPUDawnTogglesDescriptor).
struct WGPUShaderModuleDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;  // the source (WGPUShaderSourceWGSL) and options
    WGPUStringView label;
};

struct WGPUCompilationMessage {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView message;
    WGPUCompilationMessageType type{};
    uint64_t lineNum = 0;  // 1-based; 0 when the message has no position
    // linePos counts within the line, offset from the start of the source, and length spans the
    // reported text.
    uint64_t linePos = 0;
    uint64_t offset = 0;
    uint64_t length = 0;
};

// Holds messageCount messages, each an error, warning or info; it is handed to the
// compilation-info callback, which should copy anything it keeps.
struct WGPUCompilationInfo {
    WGPUChainedStruct* nextInChain = nullptr;
    size_t messageCount = 0;
    const WGPUCompilationMessage* messages = nullptr;
};

// key names a pipeline-overridable constant in the shader; value is converted to the constant's
// declared type, so 3.0 sets an override declared as u32 to 3.
struct WGPUConstantEntry {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView key;
    double value = 0.0;
};

// ---- pipelines ----------------------------------------------------------------------------------

// Note the chain pointer: in this build an attribute is not a bare (format, offset, location) triple.
struct WGPUVertexAttribute {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUVertexFormat format{};
    // A byte position within one stride: with a Float32x3 position at 0, a Float32x2 texture
    // coordinate sits at 12 and the stride is 20; shaderLocation pairs with @location(n).
    uint64_t offset = 0;
    uint32_t shaderLocation = 0;
};

// Layouts map to vertex buffer slots in array order, so buffers[0] describes what
// wgpuRenderPassEncoderSetVertexBuffer binds to slot 0.
struct WGPUVertexBufferLayout {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUVertexStepMode stepMode = WGPUVertexStepMode_Undefined;
    uint64_t arrayStride = 0;
    size_t attributeCount = 0;
    const WGPUVertexAttribute* attributes = nullptr;
};

struct WGPUVertexState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUShaderModule module = nullptr;
    // Left as "no string", the entry point is the module's single entry point for that stage.
    WGPUStringView entryPoint;
    size_t constantCount = 0;
    const WGPUConstantEntry* constants = nullptr;
    size_t bufferCount = 0;
    const WGPUVertexBufferLayout* buffers = nullptr;
};

// Undefined values take TriangleList, CCW and no culling; stripIndexFormat matters only for strip
// topologies drawn with indices, where it must equal the index buffer's format.
struct WGPUPrimitiveState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUPrimitiveTopology topology = WGPUPrimitiveTopology_Undefined;
    WGPUIndexFormat stripIndexFormat = WGPUIndexFormat_Undefined;
    WGPUFrontFace frontFace = WGPUFrontFace_Undefined;
    WGPUCullMode cullMode = WGPUCullMode_Undefined;
    WGPUBool unclippedDepth = 0;
};

struct WGPUStencilFaceState {
    // Undefined values here take Always and Keep, which leave stencil untouched.
    WGPUCompareFunction compare = WGPUCompareFunction_Undefined;
    WGPUStencilOperation failOp = WGPUStencilOperation_Undefined;
    WGPUStencilOperation depthFailOp = WGPUStencilOperation_Undefined;
    WGPUStencilOperation passOp = WGPUStencilOperation_Undefined;
};

// format must equal the depth attachment's view format; depthBias adds a constant offset,
// depthBiasSlopeScale adds one proportional to the polygon's slope, and a non-zero depthBiasClamp
// caps their sum.
struct WGPUDepthStencilState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    WGPUOptionalBool depthWriteEnabled = WGPUOptionalBool_Undefined;
    WGPUCompareFunction depthCompare = WGPUCompareFunction_Undefined;
    WGPUStencilFaceState stencilFront;
    WGPUStencilFaceState stencilBack;
    uint32_t stencilReadMask = 0xFFFFFFFF;
    uint32_t stencilWriteMask = 0xFFFFFFFF;
    int32_t depthBias = 0;
    float depthBiasSlopeScale = 0.0f;
    float depthBiasClamp = 0.0f;
};

// count above 1 needs attachments with the same sample count; bit i of mask enables sample i, so
// all ones keeps every sample.
struct WGPUMultisampleState {
    WGPUChainedStruct* nextInChain = nullptr;
    uint32_t count = 1;
    uint32_t mask = 0xFFFFFFFF;
    WGPUBool alphaToCoverageEnabled = 0;
};

struct WGPUBlendComponent {
    WGPUBlendOperation operation = WGPUBlendOperation_Undefined;
    WGPUBlendFactor srcFactor = WGPUBlendFactor_Undefined;
    WGPUBlendFactor dstFactor = WGPUBlendFactor_Undefined;
};

struct WGPUBlendState {
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
};

// A null blend writes the fragment output unblended; format must match the colour attachment at
// the same index.
struct WGPUColorTargetState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureFormat format = WGPUTextureFormat_Undefined;
    const WGPUBlendState* blend = nullptr;
    WGPUColorWriteMask writeMask = WGPUColorWriteMask_All;
};

// targets[i] receives the shader's @location(i) output and pairs with the pass's
// colorAttachments[i].
struct WGPUFragmentState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUShaderModule module = nullptr;
    WGPUStringView entryPoint;
    size_t constantCount = 0;
    const WGPUConstantEntry* constants = nullptr;
    size_t targetCount = 0;
    const WGPUColorTargetState* targets = nullptr;
};

// A null layout asks for one derived from the shaders ("auto").
struct WGPURenderPipelineDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    WGPUPipelineLayout layout = nullptr;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    const WGPUDepthStencilState* depthStencil = nullptr;
    WGPUMultisampleState multisample;
    // A null fragment makes a pipeline that writes depth only, which then needs a depthStencil
    // state.
    const WGPUFragmentState* fragment = nullptr;
};

struct WGPUComputeState {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUShaderModule module = nullptr;
    WGPUStringView entryPoint;
    size_t constantCount = 0;
    const WGPUConstantEntry* constants = nullptr;
};

struct WGPUComputePipelineDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    // A null layout derives one from the shader; wgpuComputePipelineGetBindGroupLayout then yields
    // its group layouts.
    WGPUPipelineLayout layout = nullptr;
    WGPUComputeState compute;
};

// ---- command encoding ---------------------------------------------------------------------------

struct WGPUCommandEncoderDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
};

struct WGPUCommandBufferDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
};

struct WGPUPassTimestampWrites {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUQuerySet querySet = nullptr;
    // Each index selects a slot in querySet; leaving one undefined skips that write, so a pass can
    // record only its start or only its end.
    uint32_t beginningOfPassWriteIndex = WGPU_QUERY_SET_INDEX_UNDEFINED;
    uint32_t endOfPassWriteIndex = WGPU_QUERY_SET_INDEX_UNDEFINED;
};

struct WGPURenderPassColorAttachment {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureView view = nullptr;
    uint32_t depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;  // must stay undefined for 2D views
    // When set, it receives the averaged samples of the multisampled view at the end of the pass.
    WGPUTextureView resolveTarget = nullptr;
    // Both ops start Undefined and must be set; clearValue is read only when loadOp is Clear.
    WGPULoadOp loadOp = WGPULoadOp_Undefined;
    WGPUStoreOp storeOp = WGPUStoreOp_Undefined;
    WGPUColor clearValue;
};

struct WGPURenderPassDepthStencilAttachment {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUTextureView view = nullptr;
    WGPULoadOp depthLoadOp = WGPULoadOp_Undefined;
    WGPUStoreOp depthStoreOp = WGPUStoreOp_Undefined;
    float depthClearValue = WGPU_DEPTH_CLEAR_VALUE_UNDEFINED;
    // With depthReadOnly non-zero the depth load and store ops must stay Undefined; for a
    // depth-only format such as Depth32Float the stencil ops must stay Undefined too.
    WGPUBool depthReadOnly = 0;
    WGPULoadOp stencilLoadOp = WGPULoadOp_Undefined;
    WGPUStoreOp stencilStoreOp = WGPUStoreOp_Undefined;
    uint32_t stencilClearValue = 0;
    WGPUBool stencilReadOnly = 0;
};

struct WGPURenderPassDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    // colorAttachmentCount entries in target order; all attachments of one pass must share one
    // size and one sample count.
    size_t colorAttachmentCount = 0;
    const WGPURenderPassColorAttachment* colorAttachments = nullptr;
    const WGPURenderPassDepthStencilAttachment* depthStencilAttachment = nullptr;
    WGPUQuerySet occlusionQuerySet = nullptr;
    const WGPUPassTimestampWrites* timestampWrites = nullptr;
};

struct WGPUComputePassDescriptor {
    WGPUChainedStruct* nextInChain = nullptr;
    WGPUStringView label;
    const WGPUPassTimestampWrites* timestampWrites = nullptr;
};

// ---- layout checks (x86-64) ---------------------------------------------------------------------

static_assert(sizeof(WGPUStringView) == 16);
// An 8-byte pointer plus a 4-byte tag, padded to 16 by pointer alignment, so every struct that
// embeds a chain first starts its own members at 16.
static_assert(sizeof(WGPUChainedStruct) == 16);
static_assert(sizeof(WGPUFuture) == 8);
static_assert(sizeof(WGPUFutureWaitInfo) == 16);
static_assert(sizeof(WGPUColor) == 32);
static_assert(sizeof(WGPUExtent3D) == 12 && sizeof(WGPUOrigin3D) == 12);
// Each callback info is 8 chain + 4 mode + 4 padding + 8 callback + 8 + 8 userdata = 40.
static_assert(sizeof(WGPUBufferMapCallbackInfo) == 40 && sizeof(WGPURequestDeviceCallbackInfo) == 40);
static_assert(sizeof(WGPUCreateRenderPipelineAsyncCallbackInfo) == 40 &&
              sizeof(WGPUCreateComputePipelineAsyncCallbackInfo) == 40);
// Without a mode there is no padding: 8 + 8 + 8 + 8 = 32.
static_assert(sizeof(WGPUUncapturedErrorCallbackInfo) == 32);
static_assert(sizeof(WGPUDawnTogglesDescriptor) == 48);
// Capabilities are 8 + 4 flag + 4 padding + 8 count = 24; the descriptor puts its 8-byte chain in
// front, making 32.
static_assert(sizeof(WGPUInstanceCapabilities) == 24 && sizeof(WGPUInstanceDescriptor) == 32);
static_assert(sizeof(WGPURequestAdapterOptions) == 32);
// Four 16-byte string views after the chain end at 72, and six 4-byte members fill the rest up to
// 96.
static_assert(sizeof(WGPUAdapterInfo) == 96);
// Fourteen uint32 limits after the 8-byte chain end at 64, so the first uint64 lands there
// unpadded; a 4-byte hole at 92 aligns maxBufferSize to 96, and maxImmediateSize at 148 fills the
// struct to 152.
static_assert(sizeof(WGPULimits) == 152);
static_assert(offsetof(WGPULimits, maxUniformBufferBindingSize) == 64);
static_assert(offsetof(WGPULimits, maxBufferSize) == 96);
static_assert(offsetof(WGPULimits, maxImmediateSize) == 148);
static_assert(sizeof(WGPUCompatibilityModeLimits) == 32);
// The label ends at 24, three 8-byte members at 48, the 24-byte default queue at 72, the 40-byte
// lost info at 112 and the 32-byte error info at 144.
static_assert(sizeof(WGPUDeviceDescriptor) == 144);
static_assert(offsetof(WGPUDeviceDescriptor, deviceLostCallbackInfo) == 72);
static_assert(offsetof(WGPUDeviceDescriptor, uncapturedErrorCallbackInfo) == 112);
static_assert(sizeof(WGPUSurfaceSourceXlibWindow) == 32);
static_assert(sizeof(WGPUSurfaceCapabilities) == 64);
// device at 8 and format at 16 leave 4 padding bytes before the 8-byte usage at 24; width, height,
// two 8-byte members and two enums then end at 64.
static_assert(sizeof(WGPUSurfaceConfiguration) == 64);
static_assert(sizeof(WGPUSurfaceTexture) == 24);
static_assert(sizeof(WGPUBufferDescriptor) == 48);
static_assert(sizeof(WGPUTextureDescriptor) == 80);
// usage sits at 24 and the 12-byte size at 36, so sampleCount ends at 60 and four padding bytes
// put viewFormatCount at 64; a layout without them would misplace both trailing members.
static_assert(offsetof(WGPUTextureDescriptor, viewFormatCount) == 64);
// After the label, eight 4-byte members run from 24 to 52, and 4 padding bytes align the 8-byte
// usage to 56.
static_assert(sizeof(WGPUTextureViewDescriptor) == 64);
// The 2-byte maxAnisotropy sits at 60 and pointer alignment pads the struct from 62 to 64.
static_assert(sizeof(WGPUSamplerDescriptor) == 64);
static_assert(sizeof(WGPUQuerySetDescriptor) == 32);
static_assert(sizeof(WGPUTexelCopyBufferLayout) == 16 && sizeof(WGPUTexelCopyBufferInfo) == 24);
static_assert(sizeof(WGPUTexelCopyTextureInfo) == 32);
// binding at 8 is padded to 16 for the 8-byte visibility, and bindingArraySize at 24 is padded to
// 32; the four layouts then take 24, 16, 24 and 24 bytes, putting storageTexture at 96 and the end
// at 120.
static_assert(sizeof(WGPUBindGroupLayoutEntry) == 120);
static_assert(offsetof(WGPUBindGroupLayoutEntry, buffer) == 32);
static_assert(offsetof(WGPUBindGroupLayoutEntry, storageTexture) == 96);
static_assert(sizeof(WGPUBindGroupEntry) == 56);
static_assert(sizeof(WGPUPipelineLayoutDescriptor) == 48);
static_assert(sizeof(WGPUShaderSourceWGSL) == 32);
static_assert(sizeof(WGPUCompilationMessage) == 64);
static_assert(sizeof(WGPUConstantEntry) == 32);
static_assert(sizeof(WGPUVertexAttribute) == 32 && sizeof(WGPUVertexBufferLayout) == 40);
static_assert(sizeof(WGPUVertexState) == 64 && sizeof(WGPUFragmentState) == 64);
static_assert(sizeof(WGPUPrimitiveState) == 32 && sizeof(WGPUMultisampleState) == 24);
// After the chain, three enums end at 20, two 16-byte stencil faces at 52, and six 4-byte members
// fill to 72.
static_assert(sizeof(WGPUDepthStencilState) == 72);
static_assert(sizeof(WGPUColorTargetState) == 32 && sizeof(WGPUBlendState) == 24);
// The label ends at 24, layout at 32, the 64-byte vertex state at 96, primitive at 128,
// depthStencil at 136, multisample at 160 and fragment at 168.
static_assert(sizeof(WGPURenderPipelineDescriptor) == 168);
static_assert(sizeof(WGPUComputePipelineDescriptor) == 80);
static_assert(sizeof(WGPUPassTimestampWrites) == 24);
static_assert(sizeof(WGPURenderPassColorAttachment) == 72);
// view at 8, depthSlice at 16 and 4 padding bytes put resolveTarget at 24; the two ops end at 40,
// where the 32-byte colour starts.
static_assert(offsetof(WGPURenderPassColorAttachment, clearValue) == 40);
// The view ends at 16, and eight 4-byte members fill it to 48.
static_assert(sizeof(WGPURenderPassDepthStencilAttachment) == 48);
static_assert(sizeof(WGPURenderPassDescriptor) == 64);
static_assert(sizeof(WGPUComputePassDescriptor) == 32);

// ---- functions ----------------------------------------------------------------------------------
// Objects returned by Create*/Get*/Begin*/Finish are new references the caller must release.

extern "C" {

// Instance
WGPUInstance wgpuCreateInstance(const WGPUInstanceDescriptor* descriptor);
// The callback runs as callbackInfo.mode allows: with WaitAnyOnly the returned future must go to
// wgpuInstanceWaitAny before the adapter arrives.
WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance, const WGPURequestAdapterOptions* options,
                                      WGPURequestAdapterCallbackInfo callbackInfo);
// A non-zero timeout needs timedWaitAnyEnable at instance creation; callbacks of the futures that
// finish run inside this call, and each entry's completed flag reports which.
WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount, WGPUFutureWaitInfo* futures,
                                   uint64_t timeoutNS);
// Runs the callbacks whose mode is AllowProcessEvents and whose work has finished; callbacks with
// WaitAnyOnly wait for wgpuInstanceWaitAny.
void wgpuInstanceProcessEvents(WGPUInstance instance);
WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance, const WGPUSurfaceDescriptor* descriptor);

// Adapter
WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
// Takes the struct by value and frees the strings its copy points at, so the caller's own
// WGPUAdapterInfo views dangle afterwards and must not be read.
void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo value);
void wgpuAdapterGetFeatures(WGPUAdapter adapter, WGPUSupportedFeatures* features);
void wgpuSupportedFeaturesFreeMembers(WGPUSupportedFeatures value);
WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter, const WGPUDeviceDescriptor* descriptor,
                                    WGPURequestDeviceCallbackInfo callbackInfo);

// Device
WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
// Failure does not show in the return value: an invalid descriptor yields an object marked
// invalid, and the error goes to the innermost matching error scope or to the uncaptured-error
// callback.
WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device, const WGPUBufferDescriptor* descriptor);
WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device, const WGPUTextureDescriptor* descriptor);
WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device, const WGPUSamplerDescriptor* descriptor);
WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(WGPUDevice device, const WGPUBindGroupLayoutDescriptor* descriptor);
WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device, const WGPUBindGroupDescriptor* descriptor);
WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(WGPUDevice device, const WGPUPipelineLayoutDescriptor* descriptor);
WGPUShaderModule wgpuDeviceCreateShaderModule(WGPUDevice device, const WGPUShaderModuleDescriptor* descriptor);
WGPURenderPipeline wgpuDeviceCreateRenderPipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor);
WGPUComputePipeline wgpuDeviceCreateComputePipeline(WGPUDevice device, const WGPUComputePipelineDescriptor* descriptor);
// Compile on the device's worker threads, outside the lock the plain creates hold throughout.
WGPUFuture wgpuDeviceCreateRenderPipelineAsync(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor,
                                               WGPUCreateRenderPipelineAsyncCallbackInfo callbackInfo);
WGPUFuture wgpuDeviceCreateComputePipelineAsync(WGPUDevice device, const WGPUComputePipelineDescriptor* descriptor,
                                                WGPUCreateComputePipelineAsyncCallbackInfo callbackInfo);
WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(WGPUDevice device, const WGPUCommandEncoderDescriptor* descriptor);
WGPUQuerySet wgpuDeviceCreateQuerySet(WGPUDevice device, const WGPUQuerySetDescriptor* descriptor);
// Ends the device and reports reason Destroyed to its lost callback; the handle still needs its
// release.
void wgpuDeviceDestroy(WGPUDevice device);
// Drives the device's internal work and callbacks (Dawn extension).
void wgpuDeviceTick(WGPUDevice device);
// Simulates a device loss with the given reason and message (Dawn extension).
void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type, WGPUStringView message);
WGPUBool wgpuDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature);
WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
// Scopes form a stack: each pop matches the latest push and reports the first error of that filter
// caught since, or NoError; an error no scope catches goes to the uncaptured-error callback.
void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device, WGPUPopErrorScopeCallbackInfo callbackInfo);

// Pipelines and shaders
WGPUBindGroupLayout wgpuRenderPipelineGetBindGroupLayout(WGPURenderPipeline renderPipeline, uint32_t groupIndex);
// With a derived (null) layout this gives the group layouts that match the shader's bindings, for
// building bind groups.
WGPUBindGroupLayout wgpuComputePipelineGetBindGroupLayout(WGPUComputePipeline computePipeline, uint32_t groupIndex);
WGPUFuture wgpuShaderModuleGetCompilationInfo(WGPUShaderModule shaderModule,
                                              WGPUCompilationInfoCallbackInfo callbackInfo);

// Queue
void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount, const WGPUCommandBuffer* commands);
// The data is copied before the call returns, so its memory can be reused at once; bufferOffset
// and size must be multiples of 4, and the buffer needs CopyDst usage.
void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset, const void* data, size_t size);
// Reads host memory laid out by dataLayout; unlike a buffer copy, bytesPerRow needs no 256
// alignment here, so a 100-texel RGBA8Unorm row may use 400. The texture needs CopyDst usage.
void wgpuQueueWriteTexture(WGPUQueue queue, const WGPUTexelCopyTextureInfo* destination, const void* data,
                           size_t dataSize, const WGPUTexelCopyBufferLayout* dataLayout, const WGPUExtent3D* writeSize);
// Completes once all work submitted before this call has finished on the GPU.
WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue, WGPUQueueWorkDoneCallbackInfo callbackInfo);

// Buffer
WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset, size_t size,
                              WGPUBufferMapCallbackInfo callbackInfo);
// Valid only after a successful Read map; offset must be a multiple of 8 and size of 4, and the
// pointer becomes invalid at wgpuBufferUnmap.
const void* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
// The writable range, available after mappedAtCreation or a successful Write map, under the same
// alignment rules.
void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
void wgpuBufferUnmap(WGPUBuffer buffer);
// Frees the GPU memory now, unlike a release, and ends a pending map with Aborted; the handle is
// still released separately.
void wgpuBufferDestroy(WGPUBuffer buffer);
uint64_t wgpuBufferGetSize(WGPUBuffer buffer);

// Texture
WGPUTextureView wgpuTextureCreateView(WGPUTexture texture, const WGPUTextureViewDescriptor* descriptor);
// Frees the texture's memory now; views of it become unusable, and the handle is still released
// separately.
void wgpuTextureDestroy(WGPUTexture texture);
uint32_t wgpuTextureGetWidth(WGPUTexture texture);
uint32_t wgpuTextureGetHeight(WGPUTexture texture);
WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);

// Command encoder
WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(WGPUCommandEncoder commandEncoder,
                                                        const WGPURenderPassDescriptor* descriptor);
WGPUComputePassEncoder wgpuCommandEncoderBeginComputePass(WGPUCommandEncoder commandEncoder,
                                                          const WGPUComputePassDescriptor* descriptor);
// Offsets and size must be multiples of 4; the source needs CopySrc usage and the destination
// CopyDst.
void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder, WGPUBuffer source, uint64_t sourceOffset,
                                          WGPUBuffer destination, uint64_t destinationOffset, uint64_t size);
void wgpuCommandEncoderCopyBufferToTexture(WGPUCommandEncoder commandEncoder, const WGPUTexelCopyBufferInfo* source,
                                           const WGPUTexelCopyTextureInfo* destination, const WGPUExtent3D* copySize);
void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder commandEncoder, const WGPUTexelCopyTextureInfo* source,
                                           const WGPUTexelCopyBufferInfo* destination, const WGPUExtent3D* copySize);
void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder commandEncoder, const WGPUTexelCopyTextureInfo* source,
                                            const WGPUTexelCopyTextureInfo* destination, const WGPUExtent3D* copySize);
// Writes 8 bytes per query at destinationOffset, which must be a multiple of 256; the destination
// needs QueryResolve usage.
void wgpuCommandEncoderResolveQuerySet(WGPUCommandEncoder commandEncoder, WGPUQuerySet querySet, uint32_t firstQuery,
                                       uint32_t queryCount, WGPUBuffer destination, uint64_t destinationOffset);
// Every pass begun on this encoder must have ended first; after this the encoder takes no more
// commands.
WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder,
                                           const WGPUCommandBufferDescriptor* descriptor);

// Render pass
void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder renderPassEncoder, WGPURenderPipeline pipeline);
// dynamicOffsets supply one value per dynamic binding in the group, in binding order, each aligned
// like a static offset.
void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder renderPassEncoder, uint32_t groupIndex,
                                       WGPUBindGroup group, size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
// A size of WGPU_WHOLE_SIZE binds from offset to the end of the buffer.
void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder renderPassEncoder, uint32_t slot, WGPUBuffer buffer,
                                          uint64_t offset, uint64_t size);
void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder renderPassEncoder, WGPUBuffer buffer,
                                         WGPUIndexFormat format, uint64_t offset, uint64_t size);
// firstVertex and firstInstance shift the indices the shader sees; 6 vertices in a triangle list
// draw 2 triangles.
void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder renderPassEncoder, uint32_t vertexCount, uint32_t instanceCount,
                               uint32_t firstVertex, uint32_t firstInstance);
// baseVertex is signed and added to each index before the vertex fetch, so index 0 with baseVertex
// 100 reads vertex 100.
void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder renderPassEncoder, uint32_t indexCount,
                                      uint32_t instanceCount, uint32_t firstIndex, int32_t baseVertex,
                                      uint32_t firstInstance);
// minDepth and maxDepth lie in [0, 1] and map the clip-space depth range onto that interval.
void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder renderPassEncoder, float x, float y, float width,
                                      float height, float minDepth, float maxDepth);
// The rectangle must lie within the attachments.
void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder renderPassEncoder, uint32_t x, uint32_t y,
                                         uint32_t width, uint32_t height);
void wgpuRenderPassEncoderSetBlendConstant(WGPURenderPassEncoder renderPassEncoder, const WGPUColor* color);
// The parent encoder records nothing else and cannot finish until this is called.
void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder renderPassEncoder);

// Compute pass
void wgpuComputePassEncoderSetPipeline(WGPUComputePassEncoder computePassEncoder, WGPUComputePipeline pipeline);
void wgpuComputePassEncoderSetBindGroup(WGPUComputePassEncoder computePassEncoder, uint32_t groupIndex,
                                        WGPUBindGroup group, size_t dynamicOffsetCount, const uint32_t* dynamicOffsets);
// Counts are workgroups, not invocations: 1000 items with @workgroup_size(64) need ceil(1000 / 64)
// = 16 groups in X.
void wgpuComputePassEncoderDispatchWorkgroups(WGPUComputePassEncoder computePassEncoder, uint32_t workgroupCountX,
                                              uint32_t workgroupCountY, uint32_t workgroupCountZ);
void wgpuComputePassEncoderEnd(WGPUComputePassEncoder computePassEncoder);

// Surface
WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter, WGPUSurfaceCapabilities* capabilities);
void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities value);
// Call again after a resize or an Outdated status, with a format, present mode and alpha mode from
// the surface's capabilities.
void wgpuSurfaceConfigure(WGPUSurface surface, const WGPUSurfaceConfiguration* config);
void wgpuSurfaceUnconfigure(WGPUSurface surface);
// Call once per frame after configuring; status says whether texture can be used (see
// WGPUSurfaceTexture).
void wgpuSurfaceGetCurrentTexture(WGPUSurface surface, WGPUSurfaceTexture* surfaceTexture);
void wgpuSurfacePresent(WGPUSurface surface);  // returns nothing in this build (newer headers: a status)

// Releases (the RAII owners in gpu/handles.h call these; nothing else should)
void wgpuAdapterRelease(WGPUAdapter adapter);
// Each release drops one reference; an object lives on while other references to it remain.
void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
void wgpuBufferRelease(WGPUBuffer buffer);
void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);
void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
void wgpuComputePassEncoderRelease(WGPUComputePassEncoder computePassEncoder);
void wgpuComputePipelineRelease(WGPUComputePipeline computePipeline);
void wgpuDeviceRelease(WGPUDevice device);
void wgpuInstanceRelease(WGPUInstance instance);
void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);
void wgpuQuerySetRelease(WGPUQuerySet querySet);
void wgpuQueueRelease(WGPUQueue queue);
void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder renderPassEncoder);
void wgpuRenderPipelineRelease(WGPURenderPipeline renderPipeline);
void wgpuSamplerRelease(WGPUSampler sampler);
void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);
void wgpuSurfaceRelease(WGPUSurface surface);
void wgpuTextureRelease(WGPUTexture texture);
void wgpuTextureViewRelease(WGPUTextureView textureView);

}  // extern "C"
