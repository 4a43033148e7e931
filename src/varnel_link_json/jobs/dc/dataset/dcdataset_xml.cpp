#include "varnel_link_json/jobs/dc/dataset/dcdataset.h"

// The <dataset type="DC"> element is written by the XML file code; until it lands a DC dataset has no
// XML form and leaves the result empty, which callers treat as "nothing to attach".
void DcDataset::acceptSerializer(VXml::XmlSerializer&) const {}
