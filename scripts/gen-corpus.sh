#!/usr/bin/env bash
# Writes a synthetic corpus of English ("enu") topics for benchmarking the tool.
#
#   scripts/gen-corpus.sh topics DIR COUNT
#       one lexicon of concepts and COUNT ordinary topics (greetings with
#       alternatives, optional words, concepts, sub-rules, proposals,
#       variables and a defined function), a few dozen sentences each;
#   scripts/gen-corpus.sh big DIR GROUPS [ALTERNATIVES]
#       one topic whose single rule is GROUPS groups of ALTERNATIVES (10)
#       words: ALTERNATIVES^GROUPS sentences;
#   scripts/gen-corpus.sh bigconcepts DIR GROUPS [ALTERNATIVES]
#       the same sentences through concepts: a lexicon of GROUPS concepts of
#       ALTERNATIVES words and one rule that uses each concept once.
# DIR is emptied of earlier topic files first. Output is deterministic.
set -euo pipefail
usage() { echo "usage: $0 topics DIR COUNT | big|bigconcepts DIR GROUPS [ALTERNATIVES]" >&2; exit 2; }
[ $# -ge 3 ] || usage
kind="$1" dir="$2"
mkdir -p "$dir"
find "$dir" -name '*.top' -delete

case "$kind" in
topics)
  count="$3"
  {
    echo "topic: ~lexicon_corpus ()"
    echo "language: enu"
    echo "concept:(drinks) [coffee tea juice water lemonade \"hot chocolate\" espresso]"
    echo "concept:(colours) [red blue green yellow \"light grey\" purple]"
    echo "concept:(rooms) [kitchen \"living room\" bedroom bathroom garage]"
    echo "concept:(greeting_words) [hello hi hey \"good morning\" \"good evening\"]"
    echo "concept:(yes_words) [yes yeah sure \"of course\" okay]"
    echo "concept:(no_words) [no nope \"no thanks\" \"not really\"]"
    echo "concept:(things) [~drinks ~colours lamp chair book]"
  } > "$dir/lexicon_corpus_enu.top"
  for ((i = 1; i <= count; i++)); do
    {
      echo "# Synthetic topic $i."
      echo "topic: ~topic$i ()"
      echo "language: enu"
      echo ""
      echo "concept:(own$i) [alpha$i beta$i gamma$i \"delta $i\"]"
      echo "def: greet$i(\$who) nice to meet you \$who"
      echo ""
      echo "u:(~greeting_words {robot} {\"number $i\"}) ~greeting_words"
      echo "u:([please \"could you\"] {kindly} turn on the light in the ~rooms) done \$room$i=\$1"
      echo "    u1:(~yes_words) great"
      echo "    u1:(~no_words {thank you}) fine"
      echo "u:(do you like {the colour} ~colours) I like ~colours too"
      echo "u:(I would like {a} {cup of} _~drinks {please}) one \$1 coming up \$drink=\$1"
      echo "u:(my name is _*) ^greet$i(\$1) \$name=\$1"
      echo "u:(what is my name) \$name==Anna you are Anna"
      echo "u:([tell show] me {something about} [a the] ~own$i) here it is"
      echo "u:(where is the ~things {now}) it is in the ~rooms"
      echo "u:^private(secret word $i) you found it"
      echo "proposal: %ask$i would you like a drink?"
      echo "    u1:(_~drinks) \$1, coming"
      echo "    u1:(~no_words) maybe later"
    } > "$dir/topic${i}_enu.top"
  done
  ;;
big)
  groups="$3" alternatives="${4:-10}"
  {
    echo "topic: ~big ()"
    echo "language: enu"
    printf 'u:('
    for ((g = 1; g <= groups; g++)); do
      printf '['
      for ((a = 0; a < alternatives; a++)); do printf 'word%dx%d ' "$g" "$a"; done
      printf '] '
    done
    echo ') ok'
  } > "$dir/big_enu.top"
  ;;
bigconcepts)
  groups="$3" alternatives="${4:-10}"
  {
    echo "topic: ~lexicon_big ()"
    echo "language: enu"
    for ((g = 1; g <= groups; g++)); do
      printf 'concept:(group%d) [' "$g"
      for ((a = 0; a < alternatives; a++)); do printf 'word%dx%d ' "$g" "$a"; done
      echo ']'
    done
  } > "$dir/lexicon_big_enu.top"
  {
    echo "topic: ~bigconcepts ()"
    echo "language: enu"
    printf 'u:('
    for ((g = 1; g <= groups; g++)); do printf '~group%d ' "$g"; done
    echo ') ok'
  } > "$dir/bigconcepts_enu.top"
  ;;
*) usage ;;
esac
