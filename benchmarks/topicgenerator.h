#pragma once
// TopicGenerator: writes large, valid topic files for the parser benchmark and
// the record dump tool.
//
// The text mixes what real topics hold, drawn at random with weights: trigger
// rules with choices, optional groups, quoted groups, wildcards, captures,
// concept references, events and negations in their patterns; outputs with
// commas, variables, assignments, conditions, gotos, tags, animations and
// user functions; proposals; sub-rules several levels deep with cases,
// timeouts and errors; concepts, dynamic concepts, function definitions,
// predicates, pronunciations, script and inference blocks, comments, blank
// lines and accented and Japanese words. The same seed and size always give
// the same bytes.
#include <QByteArray>
#include <cstdint>

namespace vxbench {

// A topic of at least `bytes` bytes (one rule more than needed at most).
QByteArray generateTopic(qint64 bytes, std::uint64_t seed = 1);

// The files the generated topic includes, each a small valid topic; the
// benchmark writes them next to the topic so every include resolves.
const char* const kGeneratedIncludes[] = {"lexicon_generated_enu.top", "shared_generated_enu.top"};
QByteArray includedTopic(const char* name);

}  // namespace vxbench
