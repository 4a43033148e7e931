/*
 * Defines the single shared row that stands for no measured point.
 */
#include "varnel_link_json/jobs/ac/live_data/livedataroweis.h"

const LiveDataRowEis DUMMY_ROW{};
