/*
 * Fills the one factory instance with a builder pair for each class in RegisteredJobTypes when
 * getInstance is first called.
 */
#include "varnel_link_json/jobs/jobparameterfactory.h"

#include "varnel_link_json/jobs/registeredjobtypes.h"

#include <boost/mp11/algorithm.hpp>

namespace {

// Unpacks the mp_list into a pack, so the classes register in list order.
template <class... Jobs> void registerAll(JobParameterFactory* factory, boost::mp11::mp_list<Jobs...>) {
    registerBuildersInFactory<Jobs...>(factory);
}

} // namespace

JobParameterFactory::JobParameterFactory() {
    registerAll(this, RegisteredJobTypes{});
}

JobParameterFactory& JobParameterFactory::getInstance() {
    static JobParameterFactory instance;
    return instance;
}
