/*
 * Defines the JSON and XML parameter forms of "eis" and "eis_table" through the impedance
 * converters.
 */
#include "varnel_link_json/jobs/ac/jobs/eisjob.h"

#include "varnel_link_json/jobs/ac/jobs/impedanceparameters_xml.h"

VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(EisParametersGenerate, JobNames::EIS_GENERATE_JOB_NAME);
VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(EisParametersFrequencyTable, JobNames::EIS_TABLE_JOB_NAME);
