#pragma once
// The pieces of init_link_job_wrap, one unit each, called by it in registration order.

#include "registrations.h"

void register_event_handler(py::module_& m);
void register_link_records(py::module_& m);
void register_varnel_link(py::module_& m);
void register_varnel_link_exc(py::module_& m);
