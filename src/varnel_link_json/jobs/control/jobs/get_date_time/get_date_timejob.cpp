/*
 * Copies the text of result.datetime into the stored string. Each missing or non-string step ends
 * the read silently.
 */
#include "varnel_link_json/jobs/control/jobs/get_date_time/get_date_timejob.h"

#include "varnel_link_json/jobs/control/jobresult.h"

void GetDateTimeJob::extractJobResult(const boost::json::object& message) {
    const boost::json::object* result = resultObject(message);
    if (result == nullptr)
        return;
    const boost::json::value* datetime = result->if_contains("datetime");
    if (datetime == nullptr || !datetime->is_string())
        return;
    const boost::json::string& text = datetime->get_string();
    // Assigning by data and size copies the full length of the text, embedded null characters
    // included.
    jobResult.assign(text.data(), text.size());
}
