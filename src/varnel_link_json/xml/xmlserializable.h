#pragma once

// XML writing and reading abstractions shared by every XML form of the library (job parameters, stop
// conditions, datasets, measurement files), with the information block of a standalone file, which every
// reading context carries. Depends on tinyxml2 and the error value only; the element layouts live with
// the types that own them.

#include "json_common/logging/errorobject.h"

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace VXml {

class XmlSerializer;

// Anything that can write itself as one XML element.
class XmlSerializable {
public:
    virtual ~XmlSerializable() = default;
    // Creates one element in serializer.document, fills it and stores it in serializer.result, unattached;
    // the caller attaches it. Objects without an XML form leave result null.
    virtual void acceptSerializer(XmlSerializer& serializer) const = 0;
};

// Writing context handed to acceptSerializer.
class XmlSerializer {
public:
    // A CSV table is cut into a new CDATA section once its estimate (20 characters per value) passes this.
    static constexpr std::uint64_t DEFAULT_CSV_SECTION_LIMIT = 1'499'999'999;

    tinyxml2::XMLDocument* document = nullptr; // not owned
    tinyxml2::XMLElement* result = nullptr;
    // Set by a writer that refuses its object (result then stays null), so the caller can say why.
    std::optional<ErrorObject> error;
    // Only tests lower it, to see the cutting without gigabytes of text.
    std::uint64_t csv_section_limit = DEFAULT_CSV_SECTION_LIMIT;

    // A serializer for a child object on the same document, with the same settings and no result.
    XmlSerializer forChild() const {
        XmlSerializer child;
        child.document = document;
        child.csv_section_limit = csv_section_limit;
        return child;
    }
};

// The "varnel-fileinfo" block of a standalone file: payload element name, format version, and who wrote
// the file when.
class VarnelFileInfo : public XmlSerializable {
public:
    static constexpr const char* XML_ELEMENT_NAME = "varnel-fileinfo";
    static constexpr std::uint64_t INVALID_FILE_VERSION = 0;

    void acceptSerializer(XmlSerializer& serializer) const override;
    // Never fails: missing children give empty texts, an unreadable version INVALID_FILE_VERSION.
    static VarnelFileInfo buildFromXmlElement(const tinyxml2::XMLElement* element);
    // The "file-version" text as a number: a leading floating-point number rounded half away from zero;
    // 0 for anything not above 0, the largest value for anything beyond 64 bits.
    static std::uint64_t fileVersionFromText(const char* text);

    friend bool operator==(const VarnelFileInfo& a, const VarnelFileInfo& b) {
        return a.type == b.type && a.file_version == b.file_version &&
               a.creation_timestamp == b.creation_timestamp && a.generator == b.generator &&
               a.generator_version == b.generator_version && a.comment == b.comment;
    }

    std::string type;
    std::uint64_t file_version = INVALID_FILE_VERSION;
    std::string creation_timestamp;
    std::string generator;
    std::string generator_version;
    std::string comment;
};

// Reading context of one import. Readers record only the first content error.
struct DeserializationContext {
    VarnelFileInfo file_info;       // empty texts and version 0 for a bare element
    std::uint64_t file_version = 4; // the format version the readers apply, never taken from file_info
    std::optional<ErrorObject> error;

    bool hasError() const { return error.has_value(); }
    // Keeps the first error of an import; later ones are dropped.
    void reportError(ErrorObject&& e) {
        if (!error)
            error = std::move(e);
    }
};

// Payload readers: a null result means the element could not be read (the context says why).
class AbstractXmlDeserializer {
public:
    virtual ~AbstractXmlDeserializer() = default;
    virtual std::shared_ptr<XmlSerializable> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                                 DeserializationContext& context) = 0;
};

template <class T> class XmlDeserializer : public AbstractXmlDeserializer {
public:
    std::shared_ptr<XmlSerializable> buildFromXmlElement(tinyxml2::XMLElement* element,
                                                         DeserializationContext& context) override {
        return T::buildFromXmlElement(element, context);
    }
};

} // namespace VXml

// The one form of every XML content error: RESOURCE_CONTENT_INVALID with the message as its parameter.
ErrorObject makeResourceContentError(std::string_view message);
