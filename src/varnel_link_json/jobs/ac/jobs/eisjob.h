#pragma once

// Single-sine impedance spectroscopy: "eis" over a generated frequency range, "eis_table" over a table of
// frequency points.

#include "json_common/job_parameters/eisparametersfrequencytable_json.h"
#include "json_common/job_parameters/eisparametersgenerate_json.h"
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(EisParametersGenerate, JobNames::EIS_GENERATE_JOB_NAME);
VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(EisParametersFrequencyTable, JobNames::EIS_TABLE_JOB_NAME);
