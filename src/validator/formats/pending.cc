#include "validator/formats/checkers.h"
namespace varnitel {
bool check_hostname_draft4(std::string_view) noexcept { return false; }
bool check_hostname(std::string_view) { return false; }
bool check_label_context(std::string_view) { return false; }
bool check_idn_hostname(std::string_view) { return false; }
bool check_email(std::string_view, const EmailOptions&) { return false; }
bool check_idn_email(std::string_view, const EmailOptions&) { return false; }
bool check_uri(std::string_view, bool, bool) { return false; }
}
