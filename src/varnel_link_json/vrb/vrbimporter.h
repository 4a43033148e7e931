#pragma once
// Reads `.vrb` snapshots, the "With Header" downloads of a job result: JSON metadata, one 0x00 byte, then
// the result payload as the workstation stores it. Gives a DcDataset ("DATASET_DC") or an EisDataset
// ("DATASET_AC"). Every failure is a value; nothing throws for bad content. Counts and sizes from the
// metadata are checked against the bytes present before they size anything, and a payload that does not
// fit the layout of its protocol version is RESOURCE_CONTENT_INVALID, also when the version check is off.

#include "json_common/logging/errorobject.h"
#include "varnel_link_json/jobs/common/dataset.h"
#include "varnel_link_json/vrb/vrbfileinfo.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <memory>
#include <string_view>

class VrbImporter {
public:
    // readFileInfo looks for the separator within this many leading bytes.
    static constexpr std::size_t FILE_INFO_SEARCH_LIMIT = 65536;

    // With the flag set, files of a newer protocol version than the library's are read as well (with the
    // layout their version selects) instead of failing with PROTOCOL_VERSION_MISMATCH.
    explicit VrbImporter(bool ignoreProtocolVersionMismatch = false)
        : ignoreProtocolVersionMismatch(ignoreProtocolVersionMismatch) {}

    void setIgnoreProtocolVersionMismatch(bool ignore) { ignoreProtocolVersionMismatch = ignore; }
    bool getIgnoreProtocolVersionMismatch() const { return ignoreProtocolVersionMismatch; }

    // The metadata alone; the payload is not looked at and no key is required.
    std::expected<VrbFileInfo, ErrorObject> readFileInfoFromMemory(std::string_view data) const;
    std::expected<VrbFileInfo, ErrorObject> readFileInfo(const std::filesystem::path& path) const;

    // `data` is the complete container; the payload is read in place.
    std::expected<std::shared_ptr<DataSet>, ErrorObject> importFromMemory(std::string_view data) const;
    // Reads the file into one buffer and imports from it.
    std::expected<std::shared_ptr<DataSet>, ErrorObject>
    importFromFile(const std::filesystem::path& path) const;

    // Typed imports: the import's own error, or this one when the file holds the other kind of dataset.
    static ErrorObject makeTypeMismatchError();
    template <class T>
    std::expected<std::shared_ptr<T>, ErrorObject> importDatasetFromMemory(std::string_view data) const {
        return typed<T>(importFromMemory(data));
    }
    template <class T>
    std::expected<std::shared_ptr<T>, ErrorObject>
    importDatasetFromFile(const std::filesystem::path& path) const {
        return typed<T>(importFromFile(path));
    }

private:
    template <class T>
    static std::expected<std::shared_ptr<T>, ErrorObject>
    typed(std::expected<std::shared_ptr<DataSet>, ErrorObject>&& imported) {
        if (!imported)
            return std::unexpected(std::move(imported.error()));
        auto dataset = std::dynamic_pointer_cast<T>(*imported);
        if (!dataset)
            return std::unexpected(makeTypeMismatchError());
        return dataset;
    }

    bool ignoreProtocolVersionMismatch = false;
};
