/*
 * Defines the JSON and XML parameter forms of both multisine jobs, passing their records to the
 * shared impedance converters.
 */
#include "varnel_link_json/jobs/ac/jobs/eismultisinejob.h"

#include "varnel_link_json/jobs/ac/jobs/impedanceparameters_xml.h"

VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(EisMultisineParametersGenerate,
                                        JobNames::EIS_MULTISINE_GENERATE_JOB_NAME);
VARNEL_DEFINE_IMPEDANCE_PARAMETER_FORMS(EisMultiSineTable, JobNames::EIS_MULTISINE_TABLE_JOB_NAME);
