#pragma once

// Multisine impedance spectroscopy: "eis_multisine" measures the lowest decades of a generated spectrum as
// one multisine point, "eis_multisine_table" one multisine of a fundamental and weighted harmonics.

#include "json_common/job_parameters/eismultisineparametersgenerate_json.h"
#include "json_common/job_parameters/eismultisinetable_json.h"
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(EisMultisineParametersGenerate,
                                         JobNames::EIS_MULTISINE_GENERATE_JOB_NAME);
VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(EisMultiSineTable, JobNames::EIS_MULTISINE_TABLE_JOB_NAME);
