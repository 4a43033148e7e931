// A `.vrb` snapshot read by the importer from memory, with the protocol version check on and off, and its
// metadata summary. Every failure is a value with one of the importer's content codes (an exception turned
// into OUT_OF_MEMORY or UNEXPECTED_EXCEPTION is a finding). Turning the check off only lets more files
// through; a DC dataset read writes back to the very payload it came from, and an impedance dataset has
// the row count its metadata declares.
#include "fuzzsupport.h"

#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"
#include "varnel_link_json/jobs/dc/dataset/dcdataset_json.h"
#include "varnel_link_json/vrb/vrbimporter.h"

namespace {

bool expectedFailure(const ErrorObject& error) {
    return fuzz_support::failedWith(
        error, {ErrorCodeEnum::RESOURCE_CONTENT_INVALID, ErrorCodeEnum::JSON_MALFORMED,
                ErrorCodeEnum::JSON_OBJECT_EXPECTED, ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const VrbImporter checking(false);
    static const VrbImporter lenient(true);
    const std::string_view bytes = fuzz_support::asText(data, size);

    const auto info = checking.readFileInfoFromMemory(bytes);
    FUZZ_CHECK(info.has_value() || expectedFailure(info.error()));
    FUZZ_CHECK(info.has_value() ||
               info.error().getErrorCodeEnum() != ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH);

    const auto checked = checking.importFromMemory(bytes);
    const auto loose = lenient.importFromMemory(bytes);
    FUZZ_CHECK(checked.has_value() || expectedFailure(checked.error()));
    FUZZ_CHECK(loose.has_value() || expectedFailure(loose.error()));
    FUZZ_CHECK(!loose.has_value() ||
               loose.error().getErrorCodeEnum() != ErrorCodeEnum::PROTOCOL_VERSION_MISMATCH);
    if (checked) {
        FUZZ_CHECK(loose.has_value() && (*loose)->getRowCount() == (*checked)->getRowCount());
    }
    if (!loose) {
        return 0;
    }
    // What imports has a summary, whose sub type names the dataset's kind.
    FUZZ_CHECK(info.has_value());
    const std::string_view payload = bytes.substr(bytes.find('\0') + 1);
    if (const auto* dc = dynamic_cast<const DcDataset*>(loose->get())) {
        FUZZ_CHECK(info->sub_type == "DATASET_DC");
        const auto written = dcDatasetToBinary(*dc);
        FUZZ_CHECK(written.has_value() && *written == payload);
    } else {
        const auto* eis = dynamic_cast<const EisDataset*>(loose->get());
        FUZZ_CHECK(eis != nullptr && info->sub_type == "DATASET_AC");
        FUZZ_CHECK(info->number_of_rows == 0 || eis->getRowCount() == info->number_of_rows);
    }
    FUZZ_CHECK(info->size == 0 || info->size == payload.size());
    FUZZ_CHECK((lenient.importDatasetFromMemory<DcDataset>(bytes).has_value()) ==
               (dynamic_cast<const DcDataset*>(loose->get()) != nullptr));
    return 0;
}
