#pragma once
// The files of a generated model, written with the model's own writers and
// checked with its own readers.
//
// A generated model is its vocabulary (word i on dictionary line i), the idf
// of each word and the word-sense model. Writing gives the folder the files
// "dictionary", "idf", "model", "model.conf" and an empty "index" snapshot
// (the model itself fills it in when it indexes the rules). Reading back
// compares what the readers find with what was meant, numbers rounded as the
// writers round them, so a write cut short or a word the dictionary reader
// would split is found before the model is used.
#include <string>
#include <vector>

#include "matching/wordsensemodel.h"

struct GeneratedModel {
  std::vector<std::string> vocabulary;
  std::vector<double> idf;
  ZE::Dialog::WordSenseModel senses;
};

// The names of the files of a model folder.
const std::vector<std::string>& modelFileNames();

// False, with a message on standard error naming the folder, when a file
// cannot be written.
bool writeModelFiles(const std::string& folder, const GeneratedModel& model);

// Empty when the files of `folder` read back as `model`; otherwise says which
// file differs.
std::string readBackDifference(const std::string& folder, const GeneratedModel& model);
