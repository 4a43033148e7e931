#include "varnel_link_json/jobs/jobparameterfactory.h"

// Job types are registered here once every parameter record exists.
JobParameterFactory::JobParameterFactory() = default;

JobParameterFactory& JobParameterFactory::getInstance() {
    static JobParameterFactory instance;
    return instance;
}
