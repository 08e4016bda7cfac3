/*
 * Refuses every text as a URI, whatever the two flags say.
 */
#include "validator/formats/checkers.h"
namespace varnitel {
bool check_uri(std::string_view, bool, bool) { return false; }
}
