#pragma once
// INTERIM: the fields of a resource scope before the registry's resolver.

#include <optional>  // std::optional
#include <string>    // std::string

#include "json/value.h"
#include "referencing/draft.h"
#include "referencing/parsed_uri.h"
#include "validator/absolute_uri.h"

namespace varnitel {

struct ResourceScope {
  SharedUri base;
  std::optional<AbsoluteUri> real_base;
  std::string key;
  std::string chain_key;
  Json root;
  SharedUri root_base;
  Draft draft = Draft::Draft202012;
};

std::shared_ptr<const ResourceScope> make_root_scope(SharedUri base, Json root, Draft draft);

}  // namespace varnitel
