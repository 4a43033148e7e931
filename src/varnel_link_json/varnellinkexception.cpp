/*
 * Formats the text once, at construction, with the default formatter, so what() only returns the
 * stored string.
 */
#include "varnel_link_json/varnellinkexception.h"

VarnelLinkException::VarnelLinkException(const ErrorObject& error)
    : error(error), text(ErrorFormatters::DefaultErrorFormatter().getFormatted(error)) {}
