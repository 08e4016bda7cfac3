#pragma once
// The shared absolute URI that errors, schema nodes and output units carry
// as an absolute keyword location: the URI layer's shared record.

#include "referencing/uri/parsed_uri.h"

namespace varnitel {

using AbsoluteUri = SharedUri;

}  // namespace varnitel
