#pragma once

// Galvanostatic impedance spectroscopy with a voltage amplitude and current amplitude limits: "geis_va"
// over a generated frequency range, "geis_va_table" over a table of frequency points.

#include "json_common/job_parameters/geis_vaparametersfrequencytable_json.h"
#include "json_common/job_parameters/geis_vaparametersgenerate_json.h"
#include "varnel_link_json/jobs/ac/jobs/acmeasurementjob.h"
#include "varnel_link_json/jobs/jobnames.h"

VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(GeisVaParametersGenerate, JobNames::GEIS_VA_GENERATE_JOB_NAME);
VARNEL_DECLARE_IMPEDANCE_PARAMETER_FORMS(GeisVaParametersFrequencyTable, JobNames::GEIS_VA_TABLE_JOB_NAME);
