#pragma once
// The numbered failures of the mod system and the texts the user sees for them.

#include <cstdint>
#include <string>

namespace tarvo::mods {

// Opening a mod file or folder failed, or its manifest is invalid.
enum class ModOpenError : std::int32_t {
    Good = 0,
    DoesNotExist,
    NotAFileOrFolder,
    FileError,
    InvalidZip,
    NoManifest,
    FailedToParseManifest,
    InvalidManifestSchema,
    IncorrectManifestFieldType,
    MissingConfigSchemaField,
    IncorrectConfigSchemaType,
    InvalidConfigSchemaDefault,
    InvalidVersionString,
    InvalidMinimumTarvoVersionString,
    InvalidDependencyString,
    MissingManifestField,
    DuplicateMod,
    WrongGame,
    InvalidDisableOptionDependency,
    InvalidHiddenOptionDependency,
    DuplicateEnumStrings,
};

// Loading a mod at game start failed.
enum class ModLoadError : std::int32_t {
    Good = 0,
    InvalidGame,
    MinimumTarvoVersionNotMet,
    MissingDependency,
    WrongDependencyVersion,
    FailedToLoadCode,
    RomPatchConflict,
    InvalidRomPatch,
};

// Loading, linking or translating the code of a mod failed.
enum class CodeModLoadError : std::int32_t {
    Good = 0,
    InternalError,
    HasSymsButNoBinary,
    HasBinaryButNoSyms,
    FailedToParseSyms,
    MissingDependencyInManifest,
    FailedToLoadOfflineLibrary,
    FailedToLoadNativeLibrary,
    FailedToFindNativeExport,
    FailedToTranslate,
    InvalidReferenceSymbol,
    InvalidImport,
    InvalidCallbackEvent,
    InvalidFunctionReplacement,
    HooksUnavailable,
    InvalidHook,
    CannotBeHooked,
    FailedToFindReplacement,
    BasePatchConflict,
    ModConflict,
    DuplicateExport,
    OfflineModHooked,
    NoSpecifiedApiVersion,
    UnsupportedApiVersion,
};

std::string error_to_string(ModOpenError error);
std::string error_to_string(ModLoadError error);
// Values outside the enumeration give "Unknown code mod loading error: <value>".
std::string error_to_string(CodeModLoadError error);

}  // namespace tarvo::mods
