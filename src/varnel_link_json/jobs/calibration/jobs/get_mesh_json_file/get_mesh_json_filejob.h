#pragma once

// The service job "get_mesh_json_file" (tool-symbol prefix in its type text): the workstation's
// calibration mesh file as bytes, moved as they are (neither parsed nor checked). Has no parameters and
// no XML form.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <cstddef>
#include <vector>

class GetMeshJsonFileJob
    : public SingleValueMeasurementJobTemplate<std::vector<std::byte>, AbstractMeasurementJob::Parameterless,
                                               &JobNames::GET_MESH_JSON_FILE_JOB_NAME> {
public:
    explicit GetMeshJsonFileJob(const JobOptions& options = {})
        : SingleValueMeasurementJobTemplate({}, options) {}

    // Decodes "result"."file"."content", base64 that may be wrapped into lines and may end without its "="
    // padding. No "result" object leaves the bytes as they were; a missing "file" object or "content"
    // text, or content that is not base64, throws the JSON library's conversion error and leaves them as
    // well: a partly decoded file is never taken for the whole.
    void extractJobResult(const boost::json::object& message) override;
};
