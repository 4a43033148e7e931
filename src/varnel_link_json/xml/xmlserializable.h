#pragma once

// XML writing and reading abstractions shared by every XML form of the library (job parameters, stop
// conditions, datasets, measurement files). Depends on tinyxml2 and the error value only; the element
// layouts live with the types that own them.

#include "json_common/logging/errorobject.h"

#include <tinyxml2.h>

#include <cstdint>
#include <memory>
#include <optional>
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
    tinyxml2::XMLDocument* document = nullptr; // not owned
    tinyxml2::XMLElement* result = nullptr;
};

// Reading context of one import. Readers record only the first content error.
struct DeserializationContext {
    std::uint64_t file_version = 4; // the format version the readers apply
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
