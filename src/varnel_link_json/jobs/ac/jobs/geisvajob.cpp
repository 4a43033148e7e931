/*
 * Defines the JSON and XML parameter forms of "geis_va" and "geis_va_table" through the impedance
 * converters.
 */
#include "varnel_link_json/jobs/ac/jobs/geisvajob.h"

#include "varnel_link_json/jobs/ac/jobs/impedanceparameters_xml.h"

VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(GeisVaParametersGenerate, JobNames::GEIS_VA_GENERATE_JOB_NAME);
VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(GeisVaParametersFrequencyTable, JobNames::GEIS_VA_TABLE_JOB_NAME);
