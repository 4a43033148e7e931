#pragma once

// The service job "set_mesh_json_file" (tool-symbol prefix in its type text): the workstation replaces its
// calibration mesh with the file held in a resource it already has (upload it first as a CALIB_MESH
// resource). The identifier is passed unchanged; the file is neither parsed nor checked here. Has no XML
// form and is not rebuilt from job information.

#include "varnel_link_json/jobs/jobnames.h"
#include "varnel_link_json/jobs/parameter_object_json.h"

#include <boost/describe/class.hpp>

#include <string>

struct SetMeshJsonFileParameters {
    std::string resource_id;

    friend bool operator==(const SetMeshJsonFileParameters&, const SetMeshJsonFileParameters&) = default;
};
BOOST_DESCRIBE_STRUCT(SetMeshJsonFileParameters, (), (resource_id))

using SetMeshJsonFileJob =
    MeasurementJobTemplate<SetMeshJsonFileParameters, &JobNames::SET_MESH_JSON_FILE_JOB_NAME>;
