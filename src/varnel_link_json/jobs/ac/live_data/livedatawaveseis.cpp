/*
 * Defines the single shared empty fragment: zero offset, zero full size, no waves.
 */
#include "varnel_link_json/jobs/ac/live_data/livedatawaveseis.h"

const LiveDataWavesEis DUMMY_WAVES{};
