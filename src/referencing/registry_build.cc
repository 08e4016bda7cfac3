// Registry construction. Seeding registers every input document; then, as
// long as there is work, the queued documents are walked (identifiers,
// anchors, references), the local reference targets are searched, and
// every external reference whose document is not known yet is retrieved,
// registered and queued. A "$ref" that named a standard meta-schema makes
// the embedded meta-schemas of the drafts it named join at the end (their
// own references are not retrieved). Last, every custom meta-schema named in
// "$schema" must have become known.
//
// Inputs and external references are handled in the order they were added
// or found, so the error reported for a document is always the same one.

#include "referencing/registry.h"

#include <memory>  // std::make_shared

#include "json/pointer.h"
#include "referencing/build_state.h"
#include "referencing/meta_schemas.h"
#include "referencing/uri/uri.h"

namespace varnitel {
namespace {

constexpr std::string_view kDefaultScheme = "json-schema";

void note_unknown_meta_schema(BuildState& state, const Json& document, Draft draft) {
  if (draft != Draft::Unknown) return;
  const Json* schema = document.find("$schema");
  if (schema != nullptr && schema->is_string()) state.unknown_meta_schemas.emplace_back(schema->str());
}

// Adds a document under `uri` and registers its root.
void enter_document(BuildState& state, const SharedUri& uri, const DocumentHandle& document) {
  state.documents.insert_or_assign(uri, document);
  state.known_uris.emplace(uri->text());
  state.store.register_resource(uri, document, document->contents(), document->draft(), true);
}

std::expected<void, ReferenceError> walk_queued_documents(BuildState& state) {
  while (!state.queue.empty()) {
    WalkTask task = std::move(state.queue.front());
    state.queue.pop_front();
    auto found = state.documents.find(task.uri);
    if (found == state.documents.end()) continue;
    const Json* target = pointer_lookup(found->second->contents(), task.pointer);
    if (target == nullptr) continue;
    auto walked = walk_document(state, task.uri, found->second, *target, task.draft, task.pointer.empty());
    if (!walked) return walked;
  }
  return {};
}

RetrievalError no_base_uri() { return RetrievalError{"No base URI is available", "NoBaseUri", {}}; }

// Retrieves and registers the documents of the external references found
// so far, in the order they were found.
std::expected<void, ReferenceError> retrieve_external(BuildState& state, const Retriever& retriever) {
  for (ExternalReference& entry : state.references.external_references.take()) {
    ParsedUri fetch = entry.resolved.without_fragment();
    if (state.known_uris.contains(fetch.text())) continue;
    auto retrieved = retriever.retrieve(fetch);
    if (!retrieved) {
      if (entry.is_schema) continue;
      if (entry.resolved.scheme() == kDefaultScheme)
        return std::unexpected(ReferenceError::Unretrievable{entry.reference, no_base_uri()});
      return std::unexpected(ReferenceError::Unretrievable{std::string(fetch.text()), std::move(retrieved).error()});
    }
    Draft draft = detect_draft(state.default_draft, *retrieved);
    auto uri = std::make_shared<const ParsedUri>(std::move(fetch));
    DocumentHandle document = Document::owning(*std::move(retrieved), draft);
    enter_document(state, uri, document);
    note_unknown_meta_schema(state, document->contents(), draft);
    // A pointer fragment gets a walk of its own, ahead of the whole document.
    if (auto fragment = entry.resolved.fragment())
      if (const Json* target = pointer_lookup(document->contents(), *fragment))
        state.queue.push_back(WalkTask{std::string(*fragment), uri, detect_draft(state.default_draft, *target)});
    state.queue.push_back(WalkTask{std::string(), uri, draft});
  }
  return {};
}

std::expected<void, ReferenceError> register_meta_schemas(BuildState& state, Draft draft) {
  for (const EmbeddedMetaSchema& entry : embedded_meta_schemas(draft)) {
    std::string_view text = entry.uri;
    while (text.ends_with('#')) text.remove_suffix(1);
    auto parsed = parse_uri(text);
    if (!parsed) return std::unexpected(std::move(parsed).error());
    if (state.documents.contains(parsed->text())) continue;
    Draft own = detect_draft(Draft::Draft202012, *entry.document);
    auto uri = std::make_shared<const ParsedUri>(*std::move(parsed));
    enter_document(state, uri, Document::referring(*entry.document, own));
    state.queue.push_back(WalkTask{std::string(), uri, own});
  }
  return {};
}

std::expected<void, ReferenceError> search_local_targets(BuildState& state, const RegistryInput& input) {
  if (input.search_local_targets) return process_local_targets(state);
  state.references.local_targets.clear();
  return {};
}

std::expected<void, ReferenceError> populate(BuildState& state, RegistryInput& input) {
  for (auto& [uri, resource] : input.resources) {
    Draft draft = resource.draft().value_or(input.draft ? *input.draft
                                                         : detect_draft(Draft::Draft202012, resource.contents()));
    DocumentHandle document = resource.is_reference() ? Document::referring(resource.contents(), draft)
                                                      : Document::owning(resource.contents(), draft);
    auto shared = std::make_shared<const ParsedUri>(std::move(uri));
    enter_document(state, shared, document);
    note_unknown_meta_schema(state, document->contents(), draft);
    state.queue.push_back(WalkTask{std::string(), shared, draft});
  }
  while (!state.queue.empty() || !state.references.external_references.empty()) {
    if (auto walked = walk_queued_documents(state); !walked) return walked;
    if (auto searched = search_local_targets(state, input); !searched) return searched;
    if (auto retrieved = retrieve_external(state, *input.retriever); !retrieved) return retrieved;
  }
  if (state.references.meta_schema_drafts != 0) {
    for (Draft draft : {Draft::Draft4, Draft::Draft6, Draft::Draft7, Draft::Draft201909, Draft::Draft202012})
      if (state.references.meta_schema_drafts & (1u << static_cast<unsigned>(draft)))
        if (auto registered = register_meta_schemas(state, draft); !registered) return registered;
    if (auto walked = walk_queued_documents(state); !walked) return walked;
    if (auto searched = search_local_targets(state, input); !searched) return searched;
  }
  return {};
}

std::expected<void, ReferenceError> check_meta_schemas(const BuildState& state) {
  for (const std::string& text : state.unknown_meta_schemas) {
    auto parsed = parse_uri(text);
    if (!parsed || !state.known_uris.contains(parsed->text_without_fragment()))
      return std::unexpected(ReferenceError::UnknownSpecification{text});
  }
  return {};
}

}  // namespace

void RegistryInput::add(ParsedUri uri, ResourceInput resource) {
  for (auto& entry : resources)
    if (entry.first.text() == uri.text()) {
      entry.second = std::move(resource);
      return;
    }
  resources.emplace_back(std::move(uri), std::move(resource));
}

std::expected<Registry, ReferenceError> build_registry(RegistryInput input) {
  std::shared_ptr<const Retriever> retriever = std::move(input.retriever);
  if (!retriever) retriever = std::make_shared<DefaultRetriever>();
  input.retriever = retriever;
  BuildState state;
  state.default_draft = input.draft.value_or(Draft::Draft202012);
  if (input.parent != nullptr) state.known_uris = input.parent->known_uris_;
  auto populated = populate(state, input);
  if (!populated) return std::unexpected(std::move(populated).error());
  if (auto checked = check_meta_schemas(state); !checked) return std::unexpected(std::move(checked).error());
  Registry registry;
  registry.store_ = std::move(state.store);
  registry.known_uris_ = std::move(state.known_uris);
  registry.parent_ = input.parent;
  registry.cache_ = std::make_unique<LockedResolutionCache>(std::move(state.cache));
  return registry;
}

}  // namespace varnitel
