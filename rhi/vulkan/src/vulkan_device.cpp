// Vulkan instance, device choice and set-up, device loss, and the device's factory slots.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include <SDL.h>

#include "varne/vulkan/vulkan_backend.hpp"
#include "varne/lost_device_test.hpp"

namespace varne {

// Brings Vulkan up in two stages and then serves as the device's factory. The interface
// constructor loads Vulkan through volk, makes the instance and lists device names. createDevice
// then builds a device, whose constructor picks the hardware, queries features, enables only what
// was found, and fills in the queues, allocator and capabilities. Both constructors report failure
// by returning early with a null handle, which the create functions turn into a null pointer. The
// later parts make acceleration structures and work out ray-tracing build sizes and shader tables,
// relying on the capabilities and properties recorded at device creation.
void reportVulkanError(const char *call, VkResult result) {
    // VkResult errors are negative, so the cast prints their two's complement form:
    // VK_ERROR_DEVICE_LOST, which is -4, appears as 0xFFFFFFFC.
    std::fprintf(stderr, "%s failed with error code 0x%X.\n", call, static_cast<unsigned>(result));
}

namespace {

// Shared by the whole process, not held per interface. Null means no debug output, and the
// interface constructor also reads it to decide whether to enable the debug extension at all.
VulkanDebugCallback g_debugCallback = nullptr;
void *g_debugUserData = nullptr;

// Vulkan calls this function, and it passes the message on to whatever g_debugCallback holds at
// that moment. The messenger's own user data parameter is ignored; g_debugUserData is handed over
// instead.
VKAPI_ATTR VkBool32 VKAPI_CALL debugMessengerCallback(VkDebugUtilsMessageSeverityFlagBitsEXT severity,
                                                      VkDebugUtilsMessageTypeFlagsEXT,
                                                      const VkDebugUtilsMessengerCallbackDataEXT *data, void *) {
    // A missing record or message text becomes an empty string, so the installed callback does not
    // get a null text pointer.
    if (g_debugCallback != nullptr) g_debugCallback(severity, data && data->pMessage ? data->pMessage : "", g_debugUserData);
    // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask for it
    // to be aborted.
    return VK_FALSE;
}

// The set is static and returned by reference because the interface constructor keeps c_str()
// pointers into it until vkCreateInstance has run. Returning a copy would leave those pointers
// dangling.
const std::set<std::string> &requiredInstanceExtensions() {
    static const std::set<std::string> names = {"VK_KHR_surface"};
    return names;
}
// The surface extensions of the window system this process's windows are on: the one SDL's
// video runs on (the swap chain makes its surface through SDL), or, before SDL's video is up,
// those of the window systems the environment names. Each is optional: devices are usable
// headless. Only these are enabled, since layers act on what the instance enables: Mesa's
// device-select layer, given the Wayland surface, connects to a Wayland compositor to learn
// its default device, and without a session libwayland prints an error line at every try.
std::set<std::string> windowSurfaceExtensions() {
    const std::set<std::string> x11 = {"VK_KHR_xlib_surface", "VK_KHR_xcb_surface"};
    const std::set<std::string> wayland = {"VK_KHR_wayland_surface"};
    // Once SDL's video is running, its driver alone decides and the environment is not read. A
    // driver other than x11 or wayland gives an empty set, so no window surface extension is
    // enabled.
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        const char *driver = SDL_GetCurrentVideoDriver();
        if (driver != nullptr && std::strcmp(driver, "x11") == 0) return x11;
        if (driver != nullptr && std::strcmp(driver, "wayland") == 0) return wayland;
        return {};
    }
    // A variable that is set but empty counts as not set.
    auto named = [](const char *variable) {
        const char *value = std::getenv(variable);
        return value != nullptr && value[0] != '\0';
    };
    // Both variables can be set at once, as in a Wayland session that also runs an X server. The
    // result is then all three names.
    std::set<std::string> names;
    if (named("DISPLAY")) names.insert(x11.begin(), x11.end());
    if (named("WAYLAND_DISPLAY")) names.insert(wayland.begin(), wayland.end());
    return names;
}
// Without the swap chain extension the device constructor gives up, even if the device would only
// be used headless. As with the instance set, the strings must outlive the pointers taken for the
// create call.
const std::set<std::string> &requiredDeviceExtensions() {
    static const std::set<std::string> names = {"VK_KHR_swapchain"};
    return names;
}
// These are wishes: a name is enabled only if the device lists it, and the device constructor
// strikes some out again when the matching feature bits turn out to be off. Adding a name here
// enables the extension but not its features, which need a record in the query and creation
// chains.
const std::set<std::string> &optionalDeviceExtensions() {
    static const std::set<std::string> names = {
        "VK_EXT_descriptor_indexing", "VK_EXT_scalar_block_layout", "VK_EXT_robustness2",
        "VK_KHR_buffer_device_address", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_acceleration_structure",
        "VK_KHR_ray_tracing_pipeline", "VK_KHR_pipeline_library", "VK_KHR_deferred_host_operations",
        "VK_EXT_sample_locations", "VK_EXT_load_store_op_none", "VK_KHR_present_id", "VK_KHR_present_wait",
        "VK_GOOGLE_display_timing", "VK_KHR_portability_subset", "VK_EXT_index_type_uint8"};
    return names;
}

}  // namespace

// Call this before the interface is made, because the messenger is created only if a callback is
// set by then. With a messenger in place, a later call swaps the receiver at once, and passing
// null silences it.
void setVulkanDebugCallback(VulkanDebugCallback callback, void *userData) {
    g_debugCallback = callback;
    g_debugUserData = userData;
}

// ---------------------------------------------------------------------------------------------
// Interface
// ---------------------------------------------------------------------------------------------

VulkanInterface::VulkanInterface() {
    // volk has to find the Vulkan loader first: until this succeeds, the function pointers used
    // below are not filled in. On failure the instance stays null, which createVulkanInterface
    // checks.
    VkResult res = volkInitialize();
    if (res != VK_SUCCESS) {
        reportVulkanError("volkInitialize", res);
        return;
    }
    appInfo = {VK_STRUCTURE_TYPE_APPLICATION_INFO};
    appInfo.pApplicationName = "varne";
    appInfo.applicationVersion = VK_MAKE_VERSION(1, 0, 0);
    appInfo.pEngineName = "varne";
    appInfo.engineVersion = VK_MAKE_VERSION(1, 0, 0);
    // This is the highest Vulkan version the program intends to use. Device features beyond the
    // core set are still asked for by extension name in the device constructor.
    appInfo.apiVersion = VK_API_VERSION_1_2;
    capabilities.shaderFormat = RenderShaderFormat::SPIRV;

    // The usual Vulkan two-call pattern: the first call, with a null array, yields the count, and
    // the second fills an array of that size. The same pattern is used for devices, device
    // extensions and queue families.
    uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, available.data());
    // Starts with every required name and strikes out each one the loader offers, so what is left
    // is exactly what is absent.
    std::set<std::string> missing = requiredInstanceExtensions();
    const std::set<std::string> surfaces = windowSurfaceExtensions();
    std::set<std::string> enabledOptional;
    bool debugUtils = false;
    for (const VkExtensionProperties &ext : available) {
        missing.erase(ext.extensionName);
        if (surfaces.count(ext.extensionName)) enabledOptional.insert(ext.extensionName);
        if (std::strcmp(ext.extensionName, VK_EXT_DEBUG_UTILS_EXTENSION_NAME) == 0) debugUtils = true;
    }
    if (!missing.empty()) {
        for (const std::string &name : missing) std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        std::fprintf(stderr, "Unable to create instance. Required extensions are missing.\n");
        return;
    }
    // Holds bare pointers into the static required set and the local enabledOptional, so neither
    // may change between here and vkCreateInstance.
    std::vector<const char *> extensions;
    for (const std::string &name : requiredInstanceExtensions()) extensions.push_back(name.c_str());
    for (const std::string &name : enabledOptional) extensions.push_back(name.c_str());
    // Needs both a callback set beforehand and a loader that offers the extension. If either is
    // lacking, the instance is made without debug output and this is not treated as an error.
    const bool useDebug = g_debugCallback != nullptr && debugUtils;
    if (useDebug) extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    VkDebugUtilsMessengerCreateInfoEXT messengerInfo{VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT};
    messengerInfo.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT |
                                    VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messengerInfo.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                                VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messengerInfo.pfnUserCallback = debugMessengerCallback;

    VkInstanceCreateInfo info{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    // Chaining the messenger record here covers messages raised while the instance itself is being
    // created or destroyed, when no messenger object exists. The same record is used again below
    // to make the lasting messenger.
    info.pNext = useDebug ? &messengerInfo : nullptr;
    info.pApplicationInfo = &appInfo;
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    res = vkCreateInstance(&info, nullptr, &instance);
    if (!vulkanMade(res, "vkCreateInstance", instance)) return;
    // Loads the instance-level function pointers. Calls such as vkEnumeratePhysicalDevices and
    // vkCreateDebugUtilsMessengerEXT go through them, so this must come before both.
    volkLoadInstance(instance);
    if (useDebug) {
        // A failure here does not end the constructor: the instance stays usable, only without a
        // lasting messenger.
        res = vkCreateDebugUtilsMessengerEXT(instance, &messengerInfo, nullptr, &debugMessenger);
        vulkanMade(res, "vkCreateDebugUtilsMessengerEXT", debugMessenger);
    }

    count = 0;
    vkEnumeratePhysicalDevices(instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance, &count, devices.data());
    for (VkPhysicalDevice device : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(device, &props);
        // The Vulkan device types run from 0 (other) to 4 (CPU). A device with a higher value is
        // left out of the names offered to the caller.
        if (static_cast<uint32_t>(props.deviceType) > 4) continue;
        deviceNames.emplace_back(props.deviceName);
    }
}

// The messenger is a child of the instance and has to go first. Either handle may be null when
// construction stopped early. Devices made from this interface must already be gone by now.
VulkanInterface::~VulkanInterface() {
    if (debugMessenger != VK_NULL_HANDLE) vkDestroyDebugUtilsMessengerEXT(instance, debugMessenger, nullptr);
    if (instance != VK_NULL_HANDLE) vkDestroyInstance(instance, nullptr);
}

std::unique_ptr<RenderDevice> VulkanInterface::createDevice(const std::string &preferredDeviceName) {
    // Each call makes a fresh device with a raw pointer back to this interface, so the interface
    // must outlive it.
    if (instance == VK_NULL_HANDLE) return nullptr;
    auto device = std::make_unique<VulkanDevice>(this, preferredDeviceName);
    // The device constructor cannot return a result, so a null handle is the sign that some step
    // failed. The half-built object is destroyed here, and its destructor copes with members that
    // were never set.
    if (device->vk == VK_NULL_HANDLE) return nullptr;
    return device;
}

std::unique_ptr<RenderInterface> createVulkanInterface() {
    auto iface = std::make_unique<VulkanInterface>();
    if (iface->instance == VK_NULL_HANDLE) return nullptr;
    return iface;
}

// ---------------------------------------------------------------------------------------------
// Device
// ---------------------------------------------------------------------------------------------

VulkanDevice::VulkanDevice(VulkanInterface *iface, const std::string &preferredDeviceName) : renderInterface(iface) {
    // Enumerates again rather than using deviceNames, which holds only names and skips some
    // devices. devices, allProps and listed are filled in the same order, so one index serves all
    // three.
    uint32_t count = 0;
    vkEnumeratePhysicalDevices(iface->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(iface->instance, &count, devices.data());
    if (devices.empty()) {
        std::fprintf(stderr, "Unable to find devices that support Vulkan.\n");
        return;
    }
    std::vector<std::pair<std::string, VkPhysicalDeviceType>> listed;
    std::vector<VkPhysicalDeviceProperties> allProps(devices.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        vkGetPhysicalDeviceProperties(devices[i], &allProps[i]);
        listed.emplace_back(allProps[i].deviceName, allProps[i].deviceType);
    }
    // The result is an index into listed, and negative when no device is chosen. It must be tested
    // before it is used as an index below.
    const int taken = vk::choosePhysicalDevice(listed, preferredDeviceName);
    if (taken < 0) {
        std::fprintf(stderr, "Unable to find a device with the required features.\n");
        return;
    }
    physicalDevice = devices[taken];
    const VkPhysicalDeviceProperties &chosen = allProps[taken];
    description.name = chosen.deviceName;
    const uint32_t type = static_cast<uint32_t>(chosen.deviceType);
    // Types 1 to 4 map straight onto the enum by number, so RenderDeviceType has to keep Vulkan's
    // values. For example, 2 (discrete) is cast as it is, while 0 and anything above 4 become
    // UNKNOWN.
    description.type = (type >= 1 && type <= 4) ? static_cast<RenderDeviceType>(type) : RenderDeviceType::UNKNOWN;
    description.vendor = chosen.vendorID;
    description.driverVersion = chosen.driverVersion;

    count = 0;
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> available(count);
    vkEnumerateDeviceExtensionProperties(physicalDevice, nullptr, &count, available.data());
    std::set<std::string> missing = requiredDeviceExtensions();
    std::set<std::string> enabledOptional;
    for (const VkExtensionProperties &ext : available) {
        missing.erase(ext.extensionName);
        if (optionalDeviceExtensions().count(ext.extensionName)) enabledOptional.insert(ext.extensionName);
    }
    if (!missing.empty()) {
        for (const std::string &name : missing) std::fprintf(stderr, "Missing required extension: %s.\n", name.c_str());
        std::fprintf(stderr, "Unable to create device. Required extensions are missing.\n");
        return;
    }
    // Looks in enabledOptional by reference, so the answer changes once names are struck out
    // further down. Before that point it means "the device lists it", and afterwards "it will be
    // enabled".
    auto has = [&](const char *name) { return enabledOptional.count(name) != 0; };

    // Kept in the device because later calls, such as the sample count query, read its limits.
    vkGetPhysicalDeviceProperties(physicalDevice, &physicalDeviceProperties);

    // Query the optional features.
    VkPhysicalDeviceFeatures2 features{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2};
    VkPhysicalDeviceDescriptorIndexingFeatures indexingFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_DESCRIPTOR_INDEXING_FEATURES};
    VkPhysicalDeviceScalarBlockLayoutFeatures scalarFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SCALAR_BLOCK_LAYOUT_FEATURES};
    VkPhysicalDevicePresentIdFeaturesKHR presentIdFeatures{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_ID_FEATURES_KHR};
    VkPhysicalDevicePresentWaitFeaturesKHR presentWaitFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PRESENT_WAIT_FEATURES_KHR};
    VkPhysicalDeviceRobustness2FeaturesEXT robustnessFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ROBUSTNESS_2_FEATURES_EXT};
    VkPhysicalDeviceBufferDeviceAddressFeatures addressFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_BUFFER_DEVICE_ADDRESS_FEATURES};
    VkPhysicalDevicePortabilitySubsetFeaturesKHR portabilityFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PORTABILITY_SUBSET_FEATURES_KHR};
    VkPhysicalDeviceRayTracingPipelineFeaturesKHR rtPipelineFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_FEATURES_KHR};
    VkPhysicalDeviceAccelerationStructureFeaturesKHR accelerationFeatures{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_ACCELERATION_STRUCTURE_FEATURES_KHR};
    VkPhysicalDeviceIndexTypeUint8FeaturesEXT uint8Features{
        VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_INDEX_TYPE_UINT8_FEATURES_EXT};

    // Each flag guards its record twice: the record joins the query only if its extension is
    // listed, and its fields are read only if it was queried. Present wait needs both the id and
    // the wait extension, and ray tracing needs both the pipeline and the acceleration structure
    // extension.
    const bool queryIndexing = has("VK_EXT_descriptor_indexing");
    const bool queryScalar = has("VK_EXT_scalar_block_layout");
    const bool queryPresentWait = has("VK_KHR_present_id") && has("VK_KHR_present_wait");
    const bool queryRobustness = has("VK_EXT_robustness2");
    const bool queryAddress = has("VK_KHR_buffer_device_address");
    const bool queryPortability = has("VK_KHR_portability_subset");
    const bool queryRaytracing = has("VK_KHR_ray_tracing_pipeline") && has("VK_KHR_acceleration_structure");
    const bool queryUint8 = has("VK_EXT_index_type_uint8");

    // tail points at the pNext to be filled next, so chain appends. After indexing and scalar the
    // list reads features, indexingFeatures, scalarFeatures. Vulkan walks this list and writes the
    // supported bits into each record, so the records must stay in place until the query returns.
    void **tail = &features.pNext;
    auto chain = [&tail](auto &record) {
        *tail = &record;
        tail = &record.pNext;
    };
    if (queryIndexing) chain(indexingFeatures);
    if (queryScalar) chain(scalarFeatures);
    if (queryPresentWait) {
        chain(presentIdFeatures);
        chain(presentWaitFeatures);
    }
    if (queryRobustness) chain(robustnessFeatures);
    if (queryAddress) chain(addressFeatures);
    if (queryPortability) chain(portabilityFeatures);
    if (queryRaytracing) {
        chain(rtPipelineFeatures);
        chain(accelerationFeatures);
    }
    if (queryUint8) chain(uint8Features);
    vkGetPhysicalDeviceFeatures2(physicalDevice, &features);

    // Listing the extensions is not enough; both feature bits must be on as well. This one flag
    // then governs the features linked, the extensions kept and the capability reported.
    const bool rtSupported =
        queryRaytracing && rtPipelineFeatures.rayTracingPipeline && accelerationFeatures.accelerationStructure;
    if (rtSupported || has("VK_EXT_sample_locations")) {
        VkPhysicalDeviceProperties2 props2{VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_PROPERTIES_2};
        void **ptail = &props2.pNext;
        if (rtSupported) {
            rtPipelineProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_RAY_TRACING_PIPELINE_PROPERTIES_KHR};
            *ptail = &rtPipelineProperties;
            ptail = &rtPipelineProperties.pNext;
        }
        if (has("VK_EXT_sample_locations")) {
            sampleLocationProperties = {VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_SAMPLE_LOCATIONS_PROPERTIES_EXT};
            *ptail = &sampleLocationProperties;
            ptail = &sampleLocationProperties.pNext;
        }
        vkGetPhysicalDeviceProperties2(physicalDevice, &props2);
        // The two property records are members that outlive this block, so the links from the
        // query are cut and neither keeps pointing into a finished chain.
        rtPipelineProperties.pNext = nullptr;
        sampleLocationProperties.pNext = nullptr;
    }

    // The creation chain: each record only when its deciding features are there.
    for (auto *record : std::initializer_list<VkBaseOutStructure *>{
             reinterpret_cast<VkBaseOutStructure *>(&indexingFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&scalarFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&presentIdFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&presentWaitFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&robustnessFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&addressFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&portabilityFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&rtPipelineFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&accelerationFeatures),
             reinterpret_cast<VkBaseOutStructure *>(&uint8Features)}) {
        // Drops the links left by the feature query so the creation chain is built from separate
        // records. The casts work because every one of these structures begins with sType and
        // pNext, the layout of VkBaseOutStructure.
        record->pNext = nullptr;
    }
    // All three bits are required together. A device with partially bound descriptors and runtime
    // arrays but no variable descriptor count is treated as having no descriptor indexing.
    const bool indexingEnabled = queryIndexing && indexingFeatures.descriptorBindingPartiallyBound &&
                                 indexingFeatures.descriptorBindingVariableDescriptorCount &&
                                 indexingFeatures.runtimeDescriptorArray;
    const bool scalarEnabled = queryScalar && scalarFeatures.scalarBlockLayout;
    const bool presentWaitEnabled =
        queryPresentWait && presentIdFeatures.presentId && presentWaitFeatures.presentWait;
    nullDescriptorSupported = queryRobustness && robustnessFeatures.nullDescriptor;
    const bool addressEnabled = queryAddress && addressFeatures.bufferDeviceAddress;
    indexTypeUint8 = queryUint8 && uint8Features.indexTypeUint8;

    const void *createChain = nullptr;
    // Unlike chain, this prepends: the new record points at the old head and becomes the head.
    // Linking rtPipelineFeatures and then accelerationFeatures gives accelerationFeatures,
    // rtPipelineFeatures. The order does not matter to Vulkan. The records still hold the queried
    // values, so every supported bit in a linked record gets enabled.
    auto link = [&createChain](auto &record) {
        record.pNext = const_cast<void *>(createChain);
        createChain = &record;
    };
    if (rtSupported) {
        link(rtPipelineFeatures);
        link(accelerationFeatures);
    }
    if (indexingEnabled) link(indexingFeatures);
    if (scalarEnabled) link(scalarFeatures);
    if (presentWaitEnabled) {
        link(presentIdFeatures);
        link(presentWaitFeatures);
    }
    if (nullDescriptorSupported) link(robustnessFeatures);
    if (addressEnabled) link(addressFeatures);
    // Linked whenever the extension is listed, with no single bit deciding. Vulkan requires the
    // portability subset to be enabled on devices that list it, and the record tells the driver
    // which of its optional parts are wanted.
    if (queryPortability) link(portabilityFeatures);
    if (indexTypeUint8) link(uint8Features);

    // Extensions that lost their features are not enabled either.
    if (!rtSupported) {
        // The pipeline library and deferred host operations are enabled here only alongside ray
        // tracing, so all four names go together.
        for (const char *n : {"VK_KHR_ray_tracing_pipeline", "VK_KHR_acceleration_structure", "VK_KHR_pipeline_library",
                              "VK_KHR_deferred_host_operations"})
            enabledOptional.erase(n);
    }
    if (!presentWaitEnabled) {
        // Either feature alone is of no use to presentWait, so both names go even if just one bit
        // was missing.
        enabledOptional.erase("VK_KHR_present_id");
        enabledOptional.erase("VK_KHR_present_wait");
    }
    if (!indexTypeUint8) enabledOptional.erase("VK_EXT_index_type_uint8");

    // Queue families.
    count = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, nullptr);
    std::vector<VkQueueFamilyProperties> familyProps(count);
    vkGetPhysicalDeviceQueueFamilyProperties(physicalDevice, &count, familyProps.data());
    const auto families = vk::chooseQueueFamilies(familyProps);
    // The slots are read by familyIndexFor: 0 for general work, 1 for compute and 2 for copy. The
    // same family may fill more than one slot.
    std::copy(families.begin(), families.end(), queueFamilyIndices);
    // Indexed by Vulkan's own family number, not by slot. Families that were not chosen keep an
    // empty queue list.
    queueFamilies.resize(familyProps.size());
    std::vector<VkDeviceQueueCreateInfo> queueInfos;
    // Static, and four long to match the cap on queueCount below: each create record points at
    // this array, and the driver reads queueCount entries from it. Raising the cap means
    // lengthening the array.
    static const float priorities[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    for (uint32_t f = 0; f < familyProps.size(); ++f) {
        // Walking the families rather than the chosen slots gives one create record per family, as
        // Vulkan demands. With slots 0, 0 and 2, families 0 and 2 get a record each and family 1
        // none.
        if (std::find(families.begin(), families.end(), f) == families.end()) continue;
        VkDeviceQueueCreateInfo qi{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
        qi.queueFamilyIndex = f;
        // A family with 16 queues gives 4, and a family with 1 gives 1.
        qi.queueCount = std::min(familyProps[f].queueCount, 4u);
        qi.pQueuePriorities = priorities;
        queueInfos.push_back(qi);
        queueFamilies[f].queues.resize(qi.queueCount);
    }

    // Gathered only now, after the last name has been struck from enabledOptional, since erasing
    // an entry would free the string its pointer refers to.
    std::vector<const char *> extensions;
    for (const std::string &name : requiredDeviceExtensions()) extensions.push_back(name.c_str());
    for (const std::string &name : enabledOptional) extensions.push_back(name.c_str());

    VkDeviceCreateInfo info{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    info.pNext = createChain;
    info.queueCreateInfoCount = static_cast<uint32_t>(queueInfos.size());
    info.pQueueCreateInfos = queueInfos.data();
    info.enabledExtensionCount = static_cast<uint32_t>(extensions.size());
    info.ppEnabledExtensionNames = extensions.data();
    // Passes back the core features exactly as queried, so everything the device supports is
    // turned on. Only the inner structure is used: Vulkan forbids combining pEnabledFeatures with
    // a VkPhysicalDeviceFeatures2 in the pNext chain.
    info.pEnabledFeatures = &features.features;
    VkResult res = vkCreateDevice(physicalDevice, &info, nullptr, &vk);
    // From here on the destructor has a real device to destroy. An early return before or at this
    // point leaves the allocator, capabilities and null buffer unset.
    if (!vulkanMade(res, "vkCreateDevice", vk)) return;
    // Fetches every queue asked for above. The sizes set when the create records were built keep
    // the indices within what was requested, and unchosen families are passed over because their
    // lists are empty.
    for (uint32_t f = 0; f < queueFamilies.size(); ++f) {
        for (uint32_t q = 0; q < queueFamilies[f].queues.size(); ++q) vkGetDeviceQueue(vk, f, q, &queueFamilies[f].queues[q].vk);
    }

    // Needs the finished device. It is told whether buffer addresses were enabled, since memory
    // for such buffers has to be allocated with a special flag.
    allocator = std::make_unique<vkmem::VulkanMemoryAllocator>(physicalDevice, vk, addressEnabled);

    // Capabilities and description.
    VkPhysicalDeviceMemoryProperties memProps;
    vkGetPhysicalDeviceMemoryProperties(physicalDevice, &memProps);
    for (uint32_t h = 0; h < memProps.memoryHeapCount; ++h) {
        // Takes the largest device-local heap, not the sum. Heaps of 8 GiB and 256 MiB give 8 GiB.
        if (memProps.memoryHeaps[h].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT)
            description.dedicatedVideoMemory = std::max<uint64_t>(description.dedicatedVideoMemory, memProps.memoryHeaps[h].size);
    }
    bool unified = false;
    // Only integrated devices are considered, because discrete cards can also expose device-local
    // memory that the CPU can map without sharing memory with it.
    if (description.type == RenderDeviceType::INTEGRATED) {
        for (uint32_t t = 0; t < memProps.memoryTypeCount; ++t) {
            const VkMemoryPropertyFlags flags = memProps.memoryTypes[t].propertyFlags;
            if ((flags & VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT) && (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT)) unified = true;
        }
    }
    capabilities.geometryShader = features.features.geometryShader;
    capabilities.raytracing = rtSupported;
    // The sample count mask is filled only when the extension was listed and queried, so the
    // extension is tested first.
    capabilities.sampleLocations = has("VK_EXT_sample_locations") && sampleLocationProperties.sampleLocationSampleCounts != 0;
    capabilities.nativeResolve = true;
    // Records what was really enabled on the device, whereas the capability on the next line can
    // be false for one vendor id while the feature is still on. The two must not be swapped for
    // one another.
    descriptorIndexingEnabled = indexingEnabled;
    capabilities.descriptorIndexing = indexingEnabled && description.vendor != 0x10005;
    capabilities.scalarBlockLayout = scalarEnabled;
    capabilities.bufferDeviceAddress = addressEnabled;
    capabilities.samplerMirrorClampToEdge = has("VK_KHR_sampler_mirror_clamp_to_edge");
    capabilities.presentWait = presentWaitEnabled;
    capabilities.displayTiming = has("VK_GOOGLE_display_timing");
    capabilities.maxTextureSize = physicalDeviceProperties.limits.maxImageDimension2D;
    // True only above 512 MiB (0x20000000 bytes); a heap of exactly that size gives false.
    capabilities.preferHDR = description.dedicatedVideoMemory > 0x20000000ull;
    capabilities.triangleFan = true;
    capabilities.dynamicDepthBias = true;
    capabilities.uma = unified;
    capabilities.gpuUploadHeap = unified;
    capabilities.reserved = true;

    loadStoreOpNone = has("VK_EXT_load_store_op_none");
    if (!nullDescriptorSupported) {
        // Made only when null descriptors are not available. It comes last because createBuffer
        // works through this device, which by now has its handle, allocator and capabilities.
        nullBuffer = createBuffer(RenderBufferDesc::DefaultBuffer(16, RenderBufferFlag::VERTEX));
    }
}

// The order matters: the buffer goes while the allocator and device still exist, then the
// allocator while the device exists, then the device itself. After a failed construction the
// resets do nothing and the null handle is skipped.
VulkanDevice::~VulkanDevice() {
    nullBuffer.reset();
    allocator.reset();
    if (vk != VK_NULL_HANDLE) vkDestroyDevice(vk, nullptr);
}

// Turns a command list type into a Vulkan family number. Any type other than COPY or COMPUTE gets
// the general family in slot 0.
uint32_t VulkanDevice::familyIndexFor(RenderCommandListType type) const {
    switch (type) {
    case RenderCommandListType::COPY: return queueFamilyIndices[2];
    case RenderCommandListType::COMPUTE: return queueFamilyIndices[1];
    default: return queueFamilyIndices[0];
    }
}

RenderSampleCounts VulkanDevice::getSampleCountsSupported(RenderFormat format) const {
    // The answer depends only on whether the format is one of the three depth formats tested here;
    // all others get the colour limits. It comes from the device-wide limits, not from a query on
    // the format itself.
    const VkFormat f = vk::toVk(format);
    if (f == VK_FORMAT_D32_SFLOAT || f == VK_FORMAT_D32_SFLOAT_S8_UINT || f == VK_FORMAT_D16_UNORM)
        return physicalDeviceProperties.limits.framebufferDepthSampleCounts & 0x7F;
    // The mask keeps the seven bits Vulkan defines, for 1 to 64 samples. A result of 0x0F means 1,
    // 2, 4 and 8 samples are supported.
    return physicalDeviceProperties.limits.framebufferColorSampleCounts & 0x7F;
}

bool VulkanDevice::simulatedLossReached() { return lostDeviceDeadlinePassed(lostDeviceDeadline, lostDeviceMessagePrinted); }

// A real loss is permanent, as deviceLost is not cleared here, and it is answered first. Otherwise
// the simulated loss test is armed and its deadline checked, so calling this regularly is what
// lets a simulated loss be noticed.
bool VulkanDevice::isLost() {
    if (deviceLost.load()) return true;
    armLostDeviceTest(lostDeviceDeadline);
    return simulatedLossReached();
}

// Takes the result of a Vulkan call and acts only on device loss. The atomic exchange returns the
// old value, so if several threads report the loss together, just one prints and its call is the
// one named.
void VulkanDevice::noteResult(const char *call, VkResult result) {
    if (result == VK_ERROR_DEVICE_LOST && !deviceLost.exchange(true))
        std::fprintf(stderr, "Vulkan: the device was lost (VK_ERROR_DEVICE_LOST from %s).\n", call);
}

// ---------------------------------------------------------------------------------------------
// Factory slots
// ---------------------------------------------------------------------------------------------

std::unique_ptr<RenderDescriptorSet> VulkanDevice::createDescriptorSet(const RenderDescriptorSetDesc &desc) {
    return std::make_unique<VulkanDescriptorSet>(this, desc);
}
std::unique_ptr<RenderShader> VulkanDevice::createShader(const void *data, uint64_t size, const char *entryPointName,
                                                         RenderShaderFormat format) {
    return std::make_unique<VulkanShader>(this, data, size, entryPointName, format);
}
std::unique_ptr<RenderSampler> VulkanDevice::createSampler(const RenderSamplerDesc &desc) {
    return std::make_unique<VulkanSampler>(this, desc);
}
std::unique_ptr<RenderPipeline> VulkanDevice::createComputePipeline(const RenderComputePipelineDesc &desc) {
    return std::make_unique<VulkanComputePipeline>(this, desc);
}
std::unique_ptr<RenderPipeline> VulkanDevice::createGraphicsPipeline(const RenderGraphicsPipelineDesc &desc) {
    return std::make_unique<VulkanGraphicsPipeline>(this, desc);
}
std::unique_ptr<RenderPipeline> VulkanDevice::createRaytracingPipeline(const RenderRaytracingPipelineDesc &desc,
                                                                       const RenderPipeline *) {
    // The second pipeline argument of this slot is accepted but not used.
    return std::make_unique<VulkanRaytracingPipeline>(this, desc);
}
std::unique_ptr<RenderCommandQueue> VulkanDevice::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<VulkanCommandQueue>(this, type);
}
std::unique_ptr<RenderBuffer> VulkanDevice::createBuffer(const RenderBufferDesc &desc) {
    return std::make_unique<VulkanBuffer>(this, nullptr, desc);
}
std::unique_ptr<RenderTexture> VulkanDevice::createTexture(const RenderTextureDesc &desc) {
    return std::make_unique<VulkanTexture>(this, nullptr, desc);
}
std::unique_ptr<RenderAccelerationStructure> VulkanDevice::createAccelerationStructure(
    const RenderAccelerationStructureDesc &desc) {
    // The object is returned even if its constructor failed, in which case its handle is null.
    // This differs from createDevice, which returns a null pointer on failure.
    return std::make_unique<VulkanAccelerationStructure>(this, desc);
}
std::unique_ptr<RenderPool> VulkanDevice::createPool(const RenderPoolDesc &desc) {
    return std::make_unique<VulkanPool>(this, desc);
}
std::unique_ptr<RenderPipelineLayout> VulkanDevice::createPipelineLayout(const RenderPipelineLayoutDesc &desc) {
    return std::make_unique<VulkanPipelineLayout>(this, desc);
}
std::unique_ptr<RenderCommandFence> VulkanDevice::createCommandFence() {
    return std::make_unique<VulkanCommandFence>(this);
}
std::unique_ptr<RenderCommandSemaphore> VulkanDevice::createCommandSemaphore() {
    return std::make_unique<VulkanCommandSemaphore>(this);
}
std::unique_ptr<RenderFramebuffer> VulkanDevice::createFramebuffer(const RenderFramebufferDesc &desc) {
    return std::make_unique<VulkanFramebuffer>(this, desc);
}
std::unique_ptr<RenderQueryPool> VulkanDevice::createQueryPool(uint32_t queryCount) {
    return std::make_unique<VulkanQueryPool>(this, queryCount);
}

// ---------------------------------------------------------------------------------------------
// Acceleration structures and ray-tracing build information
// ---------------------------------------------------------------------------------------------

VulkanAccelerationStructure::VulkanAccelerationStructure(VulkanDevice *dev, const RenderAccelerationStructureDesc &desc)
    : device(dev), type(desc.type) {
    // The static cast relies on the buffer having been made by this backend. The structure lives
    // inside that buffer's memory, so the buffer has to outlive it, and the structure keeps no
    // hold on it.
    const auto *buffer = static_cast<const VulkanBuffer *>(desc.buffer.ref);
    // The capability is tested first because the ray-tracing entry points are only usable when the
    // extension was enabled. Refusing is reported like a failed Vulkan call, and the handle stays
    // null.
    if (!device->capabilities.raytracing || buffer == nullptr || buffer->vk == VK_NULL_HANDLE) {
        reportVulkanError("vkCreateAccelerationStructureKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    VkAccelerationStructureCreateInfoKHR info{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_CREATE_INFO_KHR};
    info.buffer = buffer->vk;
    info.offset = desc.buffer.offset;
    info.size = desc.size;
    info.type = desc.type == RenderAccelerationStructureType::TOP_LEVEL ? VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR
                : desc.type == RenderAccelerationStructureType::BOTTOM_LEVEL
                    ? VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR
                    : static_cast<VkAccelerationStructureTypeKHR>(0x7FFFFFFF);
    VkResult res = vkCreateAccelerationStructureKHR(device->vk, &info, nullptr, &vk);
    vulkanMade(res, "vkCreateAccelerationStructureKHR", vk);
}

VulkanAccelerationStructure::~VulkanAccelerationStructure() {
    // Uses the stored device pointer, so the structure must be destroyed before its device.
    if (vk != VK_NULL_HANDLE) vkDestroyAccelerationStructureKHR(device->vk, vk, nullptr);
}

namespace {
// The two hints are independent here: both, one or neither may be set. Size query and actual build
// must use the same flags, which is why the preferences are also stored in the build information.
VkBuildAccelerationStructureFlagsKHR buildFlags(bool fastBuild, bool fastTrace) {
    VkBuildAccelerationStructureFlagsKHR f = 0;
    if (fastBuild) f |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_BUILD_BIT_KHR;
    if (fastTrace) f |= VK_BUILD_ACCELERATION_STRUCTURE_PREFER_FAST_TRACE_BIT_KHR;
    return f;
}
// A null reference gives address 0 and its offset is ignored. Otherwise the offset is added to the
// start of the buffer.
uint64_t addressOf(const RenderBufferReference &ref) {
    return ref.ref != nullptr ? ref.ref->getDeviceAddress() + ref.offset : 0;
}
}  // namespace

// Turns the meshes into Vulkan geometry records kept as raw bytes in buildInfo, then asks the
// driver how much memory the build needs. Earlier contents of buildInfo are replaced, and the mesh
// order is kept, so record i and primitive count i describe mesh i.
void VulkanDevice::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo &buildInfo,
                                             const RenderBottomLevelASMesh *meshes, uint32_t meshCount,
                                             bool preferFastBuild, bool preferFastTrace) {
    // Zero filling leaves the fields not set below, such as the pNext pointers and the transform
    // address, at null, which Vulkan reads as "none".
    buildInfo.buildData.assign(sizeof(VkAccelerationStructureGeometryKHR) * meshCount, 0);
    buildInfo.meshPrimitiveCounts.assign(meshCount, 0);
    auto *geometries = reinterpret_cast<VkAccelerationStructureGeometryKHR *>(buildInfo.buildData.data());
    uint32_t total = 0;
    for (uint32_t i = 0; i < meshCount; ++i) {
        const RenderBottomLevelASMesh &mesh = meshes[i];
        VkAccelerationStructureGeometryKHR &g = geometries[i];
        g.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR;
        g.geometryType = VK_GEOMETRY_TYPE_TRIANGLES_KHR;
        VkAccelerationStructureGeometryTrianglesDataKHR &t = g.geometry.triangles;
        t.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_TRIANGLES_DATA_KHR;
        t.vertexFormat = vk::toVk(mesh.vertexFormat);
        t.vertexData.deviceAddress = addressOf(mesh.vertexBuffer);
        t.vertexStride = mesh.vertexStride;
        // Vulkan wants the highest vertex index, not the count: 3 vertices give 2. An empty mesh
        // gives 0 instead of wrapping round to 0xFFFFFFFF.
        t.maxVertex = mesh.vertexCount > 0 ? mesh.vertexCount - 1 : 0;
        // A mesh without an index buffer is drawn from its vertices in order, and Vulkan has to be
        // told so by the NONE index type.
        if (mesh.indexBuffer.ref != nullptr) {
            t.indexType = vk::indexType(mesh.indexFormat, true).value_or(static_cast<VkIndexType>(0x7FFFFFFF));
            t.indexData.deviceAddress = addressOf(mesh.indexBuffer);
        } else {
            t.indexType = VK_INDEX_TYPE_NONE_KHR;
        }
        // Asks that the any-hit shader run at most once per primitive for a ray. The opaque flag
        // added below skips any-hit shaders altogether for that mesh.
        g.flags = VK_GEOMETRY_NO_DUPLICATE_ANY_HIT_INVOCATION_BIT_KHR;
        if (mesh.isOpaque) g.flags |= VK_GEOMETRY_OPAQUE_BIT_KHR;
        buildInfo.meshPrimitiveCounts[i] = vk::meshPrimitiveCount(mesh);
        total += buildInfo.meshPrimitiveCounts[i];
    }
    buildInfo.meshCount = meshCount;
    buildInfo.primitiveCount = total;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // Cleared before the early return so that a reused buildInfo does not keep sizes from an
    // earlier build when ray tracing is off.
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    if (!capabilities.raytracing) return;  // sizes come from the driver only where ray tracing exists

    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    geometryInfo.geometryCount = meshCount;
    geometryInfo.pGeometries = geometries;
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    // The driver takes the largest primitive count per geometry from meshPrimitiveCounts, so that
    // array needs one entry for each record. No structure is built here.
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            buildInfo.meshPrimitiveCounts.data(), &sizes);
    // Rounded up to a multiple of 256, which is the alignment Vulkan requires for an acceleration
    // structure's offset in its buffer. A size of 1000 becomes 1024, so structures placed one
    // after another stay aligned.
    buildInfo.scratchSize = vk::roundUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = vk::roundUp(sizes.accelerationStructureSize, 256);
}

// Packs the instances into the 64-byte records the GPU reads and then asks for the build sizes.
// The bytes in instancesBufferData still have to be put into a GPU buffer before a build can use
// them.
void VulkanDevice::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo &buildInfo,
                                          const RenderTopLevelASInstance *instances, uint32_t instanceCount,
                                          bool preferFastBuild, bool preferFastTrace) {
    static_assert(sizeof(VkAccelerationStructureInstanceKHR) == 64);
    // Widened to size_t before multiplying, because a 32-bit product would wrap to 0 at 67,108,864
    // instances.
    buildInfo.instancesBufferData.assign(size_t(instanceCount) * 64, 0);
    auto *records = reinterpret_cast<VkAccelerationStructureInstanceKHR *>(buildInfo.instancesBufferData.data());
    for (uint32_t i = 0; i < instanceCount; ++i) {
        const RenderTopLevelASInstance &in = instances[i];
        VkAccelerationStructureInstanceKHR &out = records[i];
        // Copies 48 bytes, three rows of four floats, with no conversion, so the caller's
        // transform must already be in that row order.
        std::memcpy(out.transform.matrix, in.transform, sizeof(out.transform.matrix));
        // The custom index and the table offset are 24-bit fields and the mask and flags 8-bit
        // ones. The masks make the cut explicit: an instanceID of 0x1000005 is stored as 5.
        out.instanceCustomIndex = in.instanceID & 0xFFFFFF;
        out.mask = in.instanceMask & 0xFF;
        out.instanceShaderBindingTableRecordOffset = in.instanceContributionToHitGroupIndex & 0xFFFFFF;
        out.flags = in.instanceFlags & 0xFF;
        out.accelerationStructureReference = addressOf(in.bottomLevelAS);
    }
    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = 0;
    buildInfo.accelerationStructureSize = 0;
    // The packed instance records above are complete even without ray tracing; just the two sizes
    // stay 0.
    if (!capabilities.raytracing) return;

    VkAccelerationStructureGeometryKHR geometry{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_KHR};
    geometry.geometryType = VK_GEOMETRY_TYPE_INSTANCES_KHR;
    geometry.geometry.instances.sType = VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_GEOMETRY_INSTANCES_DATA_KHR;
    // The records lie directly one after another, as packed above, rather than behind an array of
    // pointers. The data address is left at zero because the size query does not need it.
    geometry.geometry.instances.arrayOfPointers = VK_FALSE;
    VkAccelerationStructureBuildGeometryInfoKHR geometryInfo{
        VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_GEOMETRY_INFO_KHR};
    geometryInfo.type = VK_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL_KHR;
    geometryInfo.flags = buildFlags(preferFastBuild, preferFastTrace);
    geometryInfo.mode = VK_BUILD_ACCELERATION_STRUCTURE_MODE_BUILD_KHR;
    // A top-level structure has a single geometry holding all the instances. Its primitive count
    // is the instance count, which is why the address of instanceCount serves below as a one-entry
    // count array.
    geometryInfo.geometryCount = 1;
    geometryInfo.pGeometries = &geometry;
    VkAccelerationStructureBuildSizesInfoKHR sizes{VK_STRUCTURE_TYPE_ACCELERATION_STRUCTURE_BUILD_SIZES_INFO_KHR};
    vkGetAccelerationStructureBuildSizesKHR(vk, VK_ACCELERATION_STRUCTURE_BUILD_TYPE_DEVICE_KHR, &geometryInfo,
                                            &instanceCount, &sizes);
    buildInfo.scratchSize = vk::roundUp(sizes.buildScratchSize, 256);
    buildInfo.accelerationStructureSize = vk::roundUp(sizes.accelerationStructureSize, 256);
}

// Fetches the pipeline's shader group handles, works out where the four groups go and writes the
// table data into tableInfo. On either failure path it reports and returns with tableInfo
// untouched. The descriptor set arguments are not used.
void VulkanDevice::setShaderBindingTableInfo(RenderShaderBindingTableInfo &tableInfo,
                                             const RenderShaderBindingGroups &groups, const RenderPipeline *pipeline,
                                             RenderDescriptorSet **, uint32_t) {
    // The dynamic cast yields null both for a null pipeline and for one that is not a ray-tracing
    // pipeline, so the single null test below covers both.
    const auto *rt = dynamic_cast<const VulkanRaytracingPipeline *>(pipeline);
    if (rt == nullptr || rt->vk == VK_NULL_HANDLE || !capabilities.raytracing) {
        reportVulkanError("vkGetRayTracingShaderGroupHandlesKHR", VK_ERROR_FEATURE_NOT_PRESENT);
        return;
    }
    const uint32_t handleSize = rtPipelineProperties.shaderGroupHandleSize;
    // One buffer per thread, reused between calls to save allocations; assign sets it to the exact
    // size each time, so a larger earlier pipeline leaves nothing behind.
    thread_local std::vector<uint8_t> handles;
    // The handles come back tightly packed in group order: with a 32-byte handle and 4 groups that
    // is 128 bytes, and group 2 starts at byte 64. The alignment needed in the final table is
    // added by the layout, not here.
    handles.assign(size_t(handleSize) * rt->groupCount, 0);
    VkResult res = vkGetRayTracingShaderGroupHandlesKHR(vk, rt->vk, 0, rt->groupCount, handles.size(), handles.data());
    if (res != VK_SUCCESS) {
        reportVulkanError("vkGetRayTracingShaderGroupHandlesKHR", res);
        return;
    }
    // The layout gets both alignments from the properties queried at device creation. The four
    // counts must stay in this order: ray generation, miss, hit, callable.
    const auto layout = vk::shaderBindingTableLayout(
        handleSize, rtPipelineProperties.shaderGroupHandleAlignment, rtPipelineProperties.shaderGroupBaseAlignment,
        groups.rayGen.pipelineProgramsCount, groups.miss.pipelineProgramsCount, groups.hitGroup.pipelineProgramsCount,
        groups.callable.pipelineProgramsCount);
    vk::fillShaderBindingTable(tableInfo, layout, groups, handles, handleSize);
}

}  // namespace varne
