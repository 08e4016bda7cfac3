#pragma once
// The fields of a resource scope: the registry's resolver positioned at the
// resource, its vocabularies, and the keys of the build caches.

#include <memory>    // std::shared_ptr
#include <optional>  // std::optional
#include <string>    // std::string

#include "referencing/resolver.h"
#include "referencing/vocabulary.h"
#include "validator/absolute_uri.h"

namespace varnitel {

struct ResourceScope {
  Resolver resolver;
  VocabularySet vocabularies;
  std::optional<AbsoluteUri> real_base;  // none under "json-schema:"
  std::string chain_key;                 // the dynamic scope chain's texts
  std::string key;                       // the base URI's text, then chain_key
};

std::shared_ptr<const ResourceScope> make_root_scope(const Registry& registry, SharedUri base,
                                                     VocabularySet vocabularies);

}  // namespace varnitel
