#pragma once
// Running one location's check on a whole document in each mode, with the
// calling thread's records and the root instance path.

#include <string_view>  // std::string_view

#include "json/value.h"
#include "validator/error/error.h"
#include "validator/meta/scheme.h"
#include "validator/meta/thread_state.h"

namespace varnitel {

template <class Location>
ErrorPtr run_first_error(const Json& document) {
  MetaThreadStateLease lease;
  MetaCheckContext context{lease.state()};
  FirstErrorSink sink(context);
  Location::check(sink, document, LazyLocation());
  return std::move(sink.error);
}

/// `run_first_error` of a meta-schema root whose subschemas are reached
/// through `scope` (a draft's `DynamicScope` in `MetaThreadState`): the
/// root's collect entry, under `anchor`, is pushed first, since the root's
/// first-error form pushes its entries only on the stacks of the modes it
/// runs in, and a failing anyOf collects its branches.
template <class Root>
ErrorPtr run_scoped_first_error(const Json& document, DynamicScope MetaThreadState::*scope,
                                std::string_view anchor) {
  MetaThreadStateLease lease;
  MetaCheckContext context{lease.state()};
  DynamicScope& stacks = context.thread.*scope;
  ScopePush<MetaCheckFn<CollectSink>> collect(stacks, stacks.collect, anchor, &Root::template check<CollectSink>);
  FirstErrorSink sink(context);
  Root::check(sink, document, LazyLocation());
  return std::move(sink.error);
}

template <class Location>
bool run_is_valid(const Json& document) {
  MetaThreadStateLease lease;
  MetaCheckContext context{lease.state()};
  IsValidSink sink(context);
  return Location::check(sink, document, NoPath{});
}

template <class Location>
void run_collect(const Json& document, ErrorList& errors) {
  MetaThreadStateLease lease;
  MetaCheckContext context{lease.state()};
  CollectSink sink(context, errors);
  Location::check(sink, document, LazyLocation());
}

}  // namespace varnitel
