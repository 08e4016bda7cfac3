#pragma once
// Running one location's check on a whole document in each mode, with the
// calling thread's records and the root instance path.

#include "json/value.h"
#include "validator/error.h"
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
