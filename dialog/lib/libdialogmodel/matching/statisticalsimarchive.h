#pragma once
// Archive body of StatisticalSim (Boost.Serialization): the rule words, the
// model folder, the language twice, the model folder again and the active
// rules. Reading rebuilds the model from its folder before the active rules
// are read; vectors, vocabulary and model are never archived.
#include <boost/serialization/map.hpp>
#include <boost/serialization/set.hpp>
#include <boost/serialization/string.hpp>
#include <boost/serialization/vector.hpp>

#include "matching/statisticalsim.h"
#include "matching/statisticalsimprivate.h"

namespace ZE {
namespace Dialog {

template <class Archive>
void StatisticalSimPrivate::serialize(Archive& archive) {
  archive & fRuleWords;
  archive & fModelFolder;
  archive & fLanguage;
  archive & fLanguage;
  archive & fModelFolder;
  if (Archive::is_loading::value) xRebuildAfterArchiveLoad();
  archive & fActive_rules;
}

template <class Archive>
void StatisticalSim::serialize(Archive& archive, const unsigned int) {
  d->serialize(archive);
}

}  // namespace Dialog
}  // namespace ZE
