/*
 * Defines the one shared empty row list that HEADER and FINISHED messages refer to.
 */
#include "varnel_link_json/jobs/common/live_data/dclivedatamessage.h"

const std::vector<std::vector<double>> DUMMY_ROWS{};
