#pragma once
// The steps of init_eis_dataset_wrap, one per unit: header records first, then the dataset views and
// the dataset, then the live-data records.

#include "registrations.h"

void register_eis_headers(py::module_& m);
void register_eis_dataset(py::module_& m);
void register_eis_live_data(py::module_& m);
