#pragma once
// Base64 decoding of the payloads the workstation sends inside JSON (result tables, stored-file chunks,
// the calibration mesh file). Depends on the standard library only.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Decoded byte count of standard base64 text; no value when the length is not a multiple of 4.
std::optional<std::size_t> decodedBase64Size(std::string_view text);

// Whether line breaks and blanks may separate base64 characters (text wrapped at 76 characters).
enum class Base64Breaks { Refuse, Skip };

// Whether a text may end without its "=" padding (a last group of two or three characters).
enum class Base64Padding { Required, Optional };

// Strict standard base64 (RFC 4648, "=" padding only at the end). Throws std::runtime_error for a length
// that is not a multiple of 4, a character outside the alphabet or misplaced padding. With
// Base64Breaks::Skip, CR, LF, spaces and tabs are dropped first; any other foreign character still fails.
// With Base64Padding::Optional a text without any "=" may end in a group of two or three characters.
std::vector<std::uint8_t> decodeBase64(const std::string& text, Base64Breaks breaks = Base64Breaks::Refuse,
                                       Base64Padding padding = Base64Padding::Required);
