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
#       ALTERNATIVES words and one rule that uses each concept once;
#   scripts/gen-corpus.sh content DIR TOPICS [RULES [SEED]]
#       content shaped like real topics: one lexicon of 20 concepts of a dozen
#       words or phrases, and TOPICS topics of RULES (40) rules each, with
#       400 words they share and 80 of their own per topic; every
#       rule drawn from SEED (1) as a mix of words, concept uses, optional
#       words and alternatives (some words with an apostrophe), with sub-rules,
#       a local concept and outputs; about 110 sentences per rule.
# DIR is emptied of earlier topic files first. Output is deterministic.
set -euo pipefail
usage() {
  echo "usage: $0 topics DIR COUNT | big|bigconcepts DIR GROUPS [ALTERNATIVES] | content DIR TOPICS [RULES [SEED]]" >&2
  exit 2
}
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
content)
  topics="$3" rules="${4:-40}" rng="${5:-1}"
  # A fixed linear congruential generator: the same seed gives the same
  # corpus with any shell. draw N leaves a number in [0, N) in r.
  draw() {
    rng=$(((rng * 1103515245 + 12345) & 0x7fffffff))
    r=$(((rng >> 8) % $1))
  }
  onsets=(b c d f g h k l m n p r s t v w br cl dr fl gr pl st tr sh ch th)
  vowels=(a e i o u ai ea oo ou ie)
  codas=("" "" "" n r s t l nd st ck)
  # newword: a made-up word of one or two syllables in w.
  newword() {
    local syllables s
    draw 20
    syllables=$((r < $1 ? 1 : 2)) w=""
    for ((s = 0; s < syllables; s++)); do
      draw ${#onsets[@]}; w+="${onsets[r]}"
      draw ${#vowels[@]}; w+="${vowels[r]}"
      draw ${#codas[@]}; w+="${codas[r]}"
    done
  }
  # The words every topic shares, then each topic's own (own=() in the
  # lexicon).
  vocabulary=() own=()
  for ((i = 0; i < 400; i++)); do newword 14; vocabulary+=("$w"); done
  # word: a word in w, shared or (half the time) the topic's own.
  word() {
    draw 2
    if ((r == 0 && ${#own[@]} > 0)); then
      draw ${#own[@]}; w="${own[r]}"
    else
      draw 400; w="${vocabulary[r]}"
    fi
  }
  {
    echo "topic: ~lexicon_content ()"
    echo "language: enu"
    for ((c = 0; c < 20; c++)); do
      line="concept:(kind$c) ["
      for ((e = 0; e < 12; e++)); do
        word
        if ((e % 6 == 5)); then
          first="$w"; word; line+="\"$first $w\" "
        else
          line+="$w "
        fi
      done
      # Two concepts also take earlier ones in.
      if ((c >= 18)); then line+="~kind$((c - 18)) "; fi
      echo "$line]"
    done
  } >"$dir/lexicon_content_enu.top"
  # pattern: a rule input in p, its sentence count kept under 560.
  pattern() {
    local items product=1 i
    draw 4; items=$((r + 3))
    p=""
    for ((i = 0; i < items; i++)); do
      draw 100
      if ((r < 20 && product * 2 <= 560)); then
        word; p+="{$w} "; product=$((product * 2))
      elif ((r < 40 && product * 4 <= 560)); then
        local k j
        draw 3; k=$((r + 2))
        p+="["
        for ((j = 0; j < k; j++)); do
          word
          if ((j == 2)); then first="$w"; word; p+="\"$first $w\" "; else p+="$w "; fi
        done
        p+="] "; product=$((product * k))
      elif ((r < 58 && product * 12 <= 560)); then
        draw 20; p+="~kind$r "; product=$((product * 12))
      elif ((r < 60 && product * 12 <= 560)); then
        draw 20; p+="_~kind$r "; product=$((product * 12))
      elif ((r < 66)); then
        word; p+="$w's "
      else
        word; p+="$w "
      fi
    done
    p="${p% }"
  }
  # output: a rule output in o.
  output() {
    word; o="$w"
    word; o+=" $w"
    draw 4
    if ((r == 0)); then o+=" \$answer$t=\$1"; fi
  }
  for ((t = 1; t <= topics; t++)); do
    own=()
    for ((i = 0; i < 80; i++)); do newword 10; own+=("$w"); done
    {
      echo "topic: ~content$t ()"
      echo "language: enu"
      echo ""
      line="concept:(local$t) ["
      for ((e = 0; e < 6; e++)); do word; line+="$w "; done
      echo "$line]"
      for ((i = 1; i < rules; i++)); do
        pattern; output
        if ((i % 5 == 0)); then
          echo "    u1:($p) $o"
        elif ((i == 1)); then
          echo "u:($p ~local$t) $o"
        else
          echo "u:($p) $o"
        fi
      done
    } >"$dir/content${t}_enu.top"
  done
  ;;
*) usage ;;
esac
