#include "varnel_link_json/jobs/common/stopcondition.h"

// The six kinds are instantiated once here so that their code and type-name texts live in the library.
template class StopCondition<MinLimitStopConditionParameters, &StopConditionTypes::min>;
template class StopCondition<MaxLimitStopConditionParameters, &StopConditionTypes::max>;
template class StopCondition<MinMaxLimitStopConditionParameters, &StopConditionTypes::min_max>;
template class StopCondition<InRangeStopConditionParameters, &StopConditionTypes::in_range>;
template class StopCondition<StabilityToleranceLimitStopConditionParameters,
                             &StopConditionTypes::stability_tolerance>;
template class StopCondition<IntegratingLimitStopConditionParameters, &StopConditionTypes::integrating>;
