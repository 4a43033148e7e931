#pragma once
#include "json_common/describedrecord_json.h"
