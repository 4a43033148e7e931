#include "varnel_link_json/jobs/ac/dataset/eisdataset.h"

// The <dataset type="AC"> element is written by the XML file code; until it lands an impedance dataset has
// no XML form and leaves the result empty, which callers treat as "nothing to attach".
void EisDataset::acceptSerializer(VXml::XmlSerializer&) const {}
