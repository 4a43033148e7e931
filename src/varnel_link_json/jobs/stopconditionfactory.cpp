/*
 * Builds the one stop-condition registry when getInstance is first called, pairing each kind's
 * static name with its JSON and XML builders.
 */
#include "varnel_link_json/jobs/stopconditionfactory.h"

StopConditionFactory::StopConditionFactory() {
    registerBuilderInFactory<InRangeStopCondition>(this);
    registerBuilderInFactory<IntegratingStopCondition>(this);
    registerBuilderInFactory<MaxStopCondition>(this);
    registerBuilderInFactory<MinStopCondition>(this);
    registerBuilderInFactory<MinMaxStopCondition>(this);
    registerBuilderInFactory<StabilityToleranceStopCondition>(this);
}

StopConditionFactory& StopConditionFactory::getInstance() {
    // A function-local static is constructed once, even when the first calls race.
    static StopConditionFactory instance;
    return instance;
}
