// A file's text read by the XML importer from memory: as a standalone file, as a typed import of a
// measurement, as a bare element and for its information block alone. Every failure is a value with one
// of the importer's content codes (an exception turned into UNEXPECTED_EXCEPTION is a finding), and what
// is imported writes back to a file that imports again.
#include "fuzzsupport.h"

#include "varnel_link_json/xml/measurement.h"
#include "varnel_link_json/xml/vxmlexporter.h"
#include "varnel_link_json/xml/vxmlimporter.h"

namespace {

bool expectedFailure(const ErrorObject& error) {
    return fuzz_support::failedWith(error, {ErrorCodeEnum::RESOURCE_CONTENT_INVALID,
                                            ErrorCodeEnum::TYPE_NAME_UNKNOWN,
                                            ErrorCodeEnum::FILE_VERSION_NOT_SUPPORTED});
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz_support::silenceLibraryDiagnostics();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const VXml::VXmlImporter importer;
    static const VXml::VXmlExporter exporter;
    const std::string_view text = fuzz_support::asText(data, size);

    const auto imported = importer.importFromMemory(text);
    if (!imported) {
        FUZZ_CHECK(expectedFailure(imported.error()));
    } else {
        FUZZ_CHECK(imported->object != nullptr);
        const auto written = exporter.serializeAsFileStandalone(*imported->object);
        if (written) {
            const auto again = importer.importFromMemory(*written);
            FUZZ_CHECK(again.has_value());
        }
    }

    const auto measurement = importer.importObjectFromMemory<VXml::Measurement>(text);
    FUZZ_CHECK(measurement.has_value() ? *measurement != nullptr : expectedFailure(measurement.error()));
    FUZZ_CHECK(measurement.has_value() ==
               (imported.has_value() && dynamic_cast<VXml::Measurement*>(imported->object.get()) != nullptr));

    const auto bare = importer.deserialize(text);
    FUZZ_CHECK(bare.has_value() ? *bare != nullptr : expectedFailure(bare.error()));

    const auto info = importer.readFileInfoFromMemory(text);
    FUZZ_CHECK(info.has_value() || expectedFailure(info.error()));
    return 0;
}
