/*
 * Defines the numeric error codes, a table that pairs each code with its own enumerator name, and
 * the library's default message text for some codes. Codes come in groups: each group starts at
 * its own power-of-two base and counts up by one, so no two codes share a value. nameInTable and
 * valueInTable scan the table to translate between codes and names in both directions. The JSON
 * writer sends the number and the name together, and the JSON reader rejects a pair that
 * disagrees, so a number and a table row must change together.
 */
#pragma once
// Error codes shared with the workstation, which reports the same values by number and by name.
// Depends on nothing but the standard library.

#include "json_common/name_table.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

// The values are written as numbers to the outside, so changing or reordering an enumerator
// changes what is sent. A new code also needs a row in ERROR_CODE_NAMES and the array size raised
// to match. The size is 75 now, one row per enumerator.
enum class ErrorCodeEnum : int64_t {
    // The success code; ErrorObject::isNone tests for exactly this value.
    NONE = 0,

    // Each following enumerator is one more than the one before. For example, ALREADY_CONNECTED is
    // 0x1001 and PROTOCOL_VERSION_MISMATCH is 0x100C.
    CONNECTION_NOT_ESTABLISHED = 0x1000,
    ALREADY_CONNECTED,
    CONNECTION_FAILED,
    CONNECTION_BROKEN,
    CONNECTION_WAS_CLOSED,
    FAILED_TO_WRITE_TO_SOCKET,
    FAILED_TO_READ_FROM_SOCKET,
    OPERATION_TIMED_OUT,
    CONNECTION_DNS_ERROR,
    CONNECTION_HTTP_ERROR,
    UNAUTHORIZED,
    FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION,
    PROTOCOL_VERSION_MISMATCH,

    // Covers 0x2000 to 0x2003.
    JSON_MALFORMED = 0x2000,
    JSON_OBJECT_EXPECTED,
    ENDPOINT_NOT_FOUND,
    TYPE_NAME_UNKNOWN,

    // The largest group: 17 codes from 0x4000 to ID_NOT_FOUND at 0x4010, far below the next base
    // at 0x8000.
    PARAMETER_MISSING = 0x4000,
    PARAMETER_FORMAT_INVALID,
    PARAMETER_FORMAT_INVALID_HINT,
    PARAMETER_IS_NOT_A_NUMBER,
    PARAMETER_VALUE_TOO_HIGH,
    PARAMETER_VALUE_TOO_LOW,
    PARAMETER_RELATIVE_CONSTRAINT_VIOLATED,
    PARAMETER_CONSTRAINT_VIOLATED,
    RAMP_ODR_CONSTRAINT_VIOLATED,
    PARAMETER_COMBINATION_INVALID,
    PARAMETER_VALUES_TOO_CLOSE,
    PARAMETER_STRING_LENGTH_INVALID,
    PARAMETER_VECTOR_SIZE_INVALID,
    PARAMETER_SYMBOLIC_PATH_INVALID,
    PROPERTY_OBJECT_MISSING,
    INVALID_PARAMETER,
    ID_NOT_FOUND,

    // Also holds the TLS codes, which run up to TLS_CERTIFICATE_EXPIRED at 0x8008.
    SETTINGS_NOT_APPLIED = 0x8000,
    SETTING_OK_BUT_NOT_COMMITTED,
    TLS_NOT_SUPPORTED_BY_LIBRARY,
    TLS_SETUP_FAILED,
    TLS_HANDSHAKE_FAILED,
    TLS_CERTIFICATE_INVALID,
    TLS_PRIVATE_KEY_INVALID,
    TLS_KEY_CERTIFICATE_MISMATCH,
    TLS_CERTIFICATE_EXPIRED,

    STOP_CONDITION_MISCONFIGURED = 0x10000,
    STOP_CONDITION_TRIGGERED,
    STOPPED_MANUALLY_BEFORE_RUN,
    STOPPED_MANUALLY,

    RESOURCE_CREATION_FAILED = 0x20000,
    RESOURCE_TYPE_MISMATCH,
    RESOURCE_CONTENT_INVALID,
    RESOURCE_NOT_WRITABLE,

    QUEUE_BYPASS_NOT_ALLOWED = 0x40000,
    QUEUE_FULL,
    RESULT_DATA_DISCARDED,

    FILE_NOT_FOUND = 0x80000,
    FILE_COULD_NOT_BE_OPENED,
    FILE_COULD_NOT_BE_CLOSED,
    FILE_COULD_NOT_BE_READ,
    FILE_COULD_NOT_BE_WRITTEN,
    FILE_IS_EMPTY,
    FILE_VERSION_NOT_SUPPORTED,

    POT_STATUS_MISMATCH = 0x100000,
    PSEUDO_GAL_NEEDS_GAL,
    POTENTIOSTAT_COUPLING_MISMATCH,
    HARDWARE_CONFIGURATION_ISSUE,
    POTENTIOSTAT_SWITCH_ON_ISSUE,

    CALIBRATION_TYPE_UNKNOWN = 0x200000,
    CALIBRATION_GAIN_CALIB_ERROR,
    CALIBRATION_NO_SETTINGS,
    CALIBRATION_ERROR,
    PREMATURELY_STOPPED,

    // Each of the last three codes stands alone and has no following members.
    OUT_OF_MEMORY = 0x400000,
    UNEXPECTED_EXCEPTION = 0x800000,
    // The JSON reader returns this code for any input it cannot read. The JSON writer uses this
    // name for any code missing from the table.
    UNKNOWN_ERR = 0xBADF00D,
};

// One row per code; the JSON and XML forms translate codes and names through this table only.
inline constexpr std::array<std::pair<ErrorCodeEnum, std::string_view>, 75> ERROR_CODE_NAMES{{
#define VARNEL_ERROR_CODE_ROW(name) {ErrorCodeEnum::name, #name}
    VARNEL_ERROR_CODE_ROW(NONE),
    VARNEL_ERROR_CODE_ROW(CONNECTION_NOT_ESTABLISHED),
    VARNEL_ERROR_CODE_ROW(ALREADY_CONNECTED),
    VARNEL_ERROR_CODE_ROW(CONNECTION_FAILED),
    VARNEL_ERROR_CODE_ROW(CONNECTION_BROKEN),
    VARNEL_ERROR_CODE_ROW(CONNECTION_WAS_CLOSED),
    VARNEL_ERROR_CODE_ROW(FAILED_TO_WRITE_TO_SOCKET),
    VARNEL_ERROR_CODE_ROW(FAILED_TO_READ_FROM_SOCKET),
    VARNEL_ERROR_CODE_ROW(OPERATION_TIMED_OUT),
    VARNEL_ERROR_CODE_ROW(CONNECTION_DNS_ERROR),
    VARNEL_ERROR_CODE_ROW(CONNECTION_HTTP_ERROR),
    VARNEL_ERROR_CODE_ROW(UNAUTHORIZED),
    VARNEL_ERROR_CODE_ROW(FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION),
    VARNEL_ERROR_CODE_ROW(PROTOCOL_VERSION_MISMATCH),
    VARNEL_ERROR_CODE_ROW(JSON_MALFORMED),
    VARNEL_ERROR_CODE_ROW(JSON_OBJECT_EXPECTED),
    VARNEL_ERROR_CODE_ROW(ENDPOINT_NOT_FOUND),
    VARNEL_ERROR_CODE_ROW(TYPE_NAME_UNKNOWN),
    VARNEL_ERROR_CODE_ROW(PARAMETER_MISSING),
    VARNEL_ERROR_CODE_ROW(PARAMETER_FORMAT_INVALID),
    VARNEL_ERROR_CODE_ROW(PARAMETER_FORMAT_INVALID_HINT),
    VARNEL_ERROR_CODE_ROW(PARAMETER_IS_NOT_A_NUMBER),
    VARNEL_ERROR_CODE_ROW(PARAMETER_VALUE_TOO_HIGH),
    VARNEL_ERROR_CODE_ROW(PARAMETER_VALUE_TOO_LOW),
    VARNEL_ERROR_CODE_ROW(PARAMETER_RELATIVE_CONSTRAINT_VIOLATED),
    VARNEL_ERROR_CODE_ROW(PARAMETER_CONSTRAINT_VIOLATED),
    VARNEL_ERROR_CODE_ROW(RAMP_ODR_CONSTRAINT_VIOLATED),
    VARNEL_ERROR_CODE_ROW(PARAMETER_COMBINATION_INVALID),
    VARNEL_ERROR_CODE_ROW(PARAMETER_VALUES_TOO_CLOSE),
    VARNEL_ERROR_CODE_ROW(PARAMETER_STRING_LENGTH_INVALID),
    VARNEL_ERROR_CODE_ROW(PARAMETER_VECTOR_SIZE_INVALID),
    VARNEL_ERROR_CODE_ROW(PARAMETER_SYMBOLIC_PATH_INVALID),
    VARNEL_ERROR_CODE_ROW(PROPERTY_OBJECT_MISSING),
    VARNEL_ERROR_CODE_ROW(INVALID_PARAMETER),
    VARNEL_ERROR_CODE_ROW(ID_NOT_FOUND),
    VARNEL_ERROR_CODE_ROW(SETTINGS_NOT_APPLIED),
    VARNEL_ERROR_CODE_ROW(SETTING_OK_BUT_NOT_COMMITTED),
    VARNEL_ERROR_CODE_ROW(TLS_NOT_SUPPORTED_BY_LIBRARY),
    VARNEL_ERROR_CODE_ROW(TLS_SETUP_FAILED),
    VARNEL_ERROR_CODE_ROW(TLS_HANDSHAKE_FAILED),
    VARNEL_ERROR_CODE_ROW(TLS_CERTIFICATE_INVALID),
    VARNEL_ERROR_CODE_ROW(TLS_PRIVATE_KEY_INVALID),
    VARNEL_ERROR_CODE_ROW(TLS_KEY_CERTIFICATE_MISMATCH),
    VARNEL_ERROR_CODE_ROW(TLS_CERTIFICATE_EXPIRED),
    VARNEL_ERROR_CODE_ROW(STOP_CONDITION_MISCONFIGURED),
    VARNEL_ERROR_CODE_ROW(STOP_CONDITION_TRIGGERED),
    VARNEL_ERROR_CODE_ROW(STOPPED_MANUALLY_BEFORE_RUN),
    VARNEL_ERROR_CODE_ROW(STOPPED_MANUALLY),
    VARNEL_ERROR_CODE_ROW(RESOURCE_CREATION_FAILED),
    VARNEL_ERROR_CODE_ROW(RESOURCE_TYPE_MISMATCH),
    VARNEL_ERROR_CODE_ROW(RESOURCE_CONTENT_INVALID),
    VARNEL_ERROR_CODE_ROW(RESOURCE_NOT_WRITABLE),
    VARNEL_ERROR_CODE_ROW(QUEUE_BYPASS_NOT_ALLOWED),
    VARNEL_ERROR_CODE_ROW(QUEUE_FULL),
    VARNEL_ERROR_CODE_ROW(RESULT_DATA_DISCARDED),
    VARNEL_ERROR_CODE_ROW(FILE_NOT_FOUND),
    VARNEL_ERROR_CODE_ROW(FILE_COULD_NOT_BE_OPENED),
    VARNEL_ERROR_CODE_ROW(FILE_COULD_NOT_BE_CLOSED),
    VARNEL_ERROR_CODE_ROW(FILE_COULD_NOT_BE_READ),
    VARNEL_ERROR_CODE_ROW(FILE_COULD_NOT_BE_WRITTEN),
    VARNEL_ERROR_CODE_ROW(FILE_IS_EMPTY),
    VARNEL_ERROR_CODE_ROW(FILE_VERSION_NOT_SUPPORTED),
    VARNEL_ERROR_CODE_ROW(POT_STATUS_MISMATCH),
    VARNEL_ERROR_CODE_ROW(PSEUDO_GAL_NEEDS_GAL),
    VARNEL_ERROR_CODE_ROW(POTENTIOSTAT_COUPLING_MISMATCH),
    VARNEL_ERROR_CODE_ROW(HARDWARE_CONFIGURATION_ISSUE),
    VARNEL_ERROR_CODE_ROW(POTENTIOSTAT_SWITCH_ON_ISSUE),
    VARNEL_ERROR_CODE_ROW(CALIBRATION_TYPE_UNKNOWN),
    VARNEL_ERROR_CODE_ROW(CALIBRATION_GAIN_CALIB_ERROR),
    VARNEL_ERROR_CODE_ROW(CALIBRATION_NO_SETTINGS),
    VARNEL_ERROR_CODE_ROW(CALIBRATION_ERROR),
    VARNEL_ERROR_CODE_ROW(PREMATURELY_STOPPED),
    VARNEL_ERROR_CODE_ROW(OUT_OF_MEMORY),
    VARNEL_ERROR_CODE_ROW(UNEXPECTED_EXCEPTION),
    VARNEL_ERROR_CODE_ROW(UNKNOWN_ERR),
#undef VARNEL_ERROR_CODE_ROW
}};

// The name of a code, or nothing for a value outside the table.
constexpr std::optional<std::string_view> errorCodeName(ErrorCodeEnum code) {
    // Scans the table in order and returns the first row whose code matches. Because each code has
    // exactly one row, that row is the only match.
    return nameInTable(ERROR_CODE_NAMES, code);
}

// The code of a name (exact, case-sensitive), or nothing for an unknown name.
constexpr std::optional<ErrorCodeEnum> errorCodeFromName(std::string_view name) {
    // The comparison is plain and byte-wise, so "none" or a name with extra spaces gives nothing.
    // The JSON reader turns such a miss into UNKNOWN_ERR.
    return valueInTable(ERROR_CODE_NAMES, name);
}

// The message format text the library itself puts into errors of this code (placeholders unfilled);
// empty for codes whose texts only ever come from the workstation.
constexpr std::string_view defaultErrorMessage(ErrorCodeEnum code) {
    // The returned texts keep their numbered placeholders. format_with_dynamic_params fills them
    // later from the error's parameters. ErrorFactory::makeJsonError refuses at compile time any
    // code for which this returns an empty text.
    switch (code) {
    case ErrorCodeEnum::NONE:
        // This is also the message of a default-constructed ErrorObject.
        return "no error occoured";
    case ErrorCodeEnum::CONNECTION_NOT_ESTABLISHED:
        return "no network connection has been established yet";
    case ErrorCodeEnum::ALREADY_CONNECTED:
        return "already connected";
    case ErrorCodeEnum::CONNECTION_FAILED:
        return "failed to connect";
    case ErrorCodeEnum::CONNECTION_BROKEN:
        return "network connection lost";
    case ErrorCodeEnum::CONNECTION_WAS_CLOSED:
        return "network connection closed by remote peer";
    case ErrorCodeEnum::FAILED_TO_WRITE_TO_SOCKET:
        return "failed to write to socket: {0}";
    case ErrorCodeEnum::FAILED_TO_READ_FROM_SOCKET:
        return "failed to read from socket: {0}";
    case ErrorCodeEnum::OPERATION_TIMED_OUT:
        return "operation timed out";
    case ErrorCodeEnum::CONNECTION_DNS_ERROR:
        return "dns error: {0}";
    case ErrorCodeEnum::CONNECTION_HTTP_ERROR:
        // Takes two parameters. With 404 and "not found" it formats to "http error code 404
        // occured: not found".
        return "http error code {0} occured: {1}";
    case ErrorCodeEnum::UNAUTHORIZED:
        return "unauthorized";
    case ErrorCodeEnum::FAILED_TO_ESTABLISH_WEBSOCKET_CONNECTION:
        return "failed to establish a websocket connection";
    case ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH:
        return "protocol version mismatch";
    case ErrorCodeEnum::JSON_MALFORMED:
        return "json malformed: {0}";
    case ErrorCodeEnum::JSON_OBJECT_EXPECTED:
        return "json object expected";
    case ErrorCodeEnum::TYPE_NAME_UNKNOWN:
        return "{0} of type name {1} unknown";
    case ErrorCodeEnum::PARAMETER_VALUE_TOO_HIGH:
        // Takes four parameters. With "x", 5, ">" and 3 it formats to "parameter 'x' is too high:
        // '5' > '3' must be false".
        return "parameter '{0}' is too high: '{1}' {2} '{3}' must be false";
    case ErrorCodeEnum::PROPERTY_OBJECT_MISSING:
        return "property '{0}' missing or not an object";
    case ErrorCodeEnum::ID_NOT_FOUND:
        return "could not find {0} with {1} '{2}'";
    case ErrorCodeEnum::TLS_SETUP_FAILED:
        return "TLS setup failed";
    case ErrorCodeEnum::TLS_HANDSHAKE_FAILED:
        return "TLS handshake failed";
    case ErrorCodeEnum::STOPPED_MANUALLY:
        return "manually stopped";
    case ErrorCodeEnum::RESOURCE_CONTENT_INVALID:
        return "resource content invalid: {0}";
    case ErrorCodeEnum::RESULT_DATA_DISCARDED:
        // Has no placeholders, so it is used with no parameters and formats to itself unchanged.
        return "job result data is not available because 'discard_result_data' was set";
    case ErrorCodeEnum::FILE_NOT_FOUND:
        return "file not found: '{0}'";
    case ErrorCodeEnum::FILE_COULD_NOT_BE_OPENED:
        return "file '{0}' could not be opened: {1}";
    case ErrorCodeEnum::FILE_COULD_NOT_BE_CLOSED:
        return "file '{0}' could not be closed: {1}";
    case ErrorCodeEnum::FILE_COULD_NOT_BE_READ:
        return "file '{0}' could not be read: {1}";
    case ErrorCodeEnum::FILE_COULD_NOT_BE_WRITTEN:
        return "file '{0}' could not be written: {1}";
    case ErrorCodeEnum::FILE_IS_EMPTY:
        return "file is empty: '{0}'";
    case ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED:
        return "file '{0}' has format version {1} which is not supported (supported: {2})";
    case ErrorCodeEnum::OUT_OF_MEMORY:
        return "out of memory";
    case ErrorCodeEnum::UNEXPECTED_EXCEPTION:
        return "an unexpected exception occured: {0}";
    // This is the message the JSON reader gives when it falls back on malformed input.
    case ErrorCodeEnum::UNKNOWN_ERR:
        return "an unknown error occured";
    // Applies to codes with no library text, such as PARAMETER_MISSING or ENDPOINT_NOT_FOUND.
    // Their texts arrive with the error from outside the library.
    default:
        return {};
    }
}
