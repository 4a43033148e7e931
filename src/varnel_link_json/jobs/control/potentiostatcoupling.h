#pragma once

// The operating mode a potentiostat is switched on in; every later technique runs in it, so its values
// are voltages (potentiostatic) or currents (galvanostatic). The JSON and XML texts are the names.

#include <boost/describe/enum.hpp>

#include <cstdint>

BOOST_DEFINE_ENUM_CLASS(PotentiostatCoupling, POTENTIOSTATIC, GALVANOSTATIC, FRA_PROBE)

static_assert(sizeof(PotentiostatCoupling) == sizeof(std::int32_t));
