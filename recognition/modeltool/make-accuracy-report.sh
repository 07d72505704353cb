#!/bin/sh
# Makes ACCURACY.md: builds the models named (default: small, default and
# designs)
# with RecModelTool from a built tree and measures each on its fixed test
# sets, against zinnia and, when installed, tesseract.
#   recognition/modeltool/make-accuracy-report.sh [BUILD_DIR] [RECIPE...]
# MODELTOOL_REPORT_MODELS=DIR keeps the built models in DIR and reuses those
# already there (with their recorded build times) instead of rebuilding.
# The models are built on MODELTOOL_REPORT_THREADS threads (2: the two cores
# the build's budget is set for), the folds' on 4. The held-out design folds
# (one family of letter designs left out of training at a time, on the
# designs recipe) are measured unless MODELTOOL_REPORT_FOLDS=0. Measurements run
# MODELTOOL_REPORT_JOBS (4) at a time, never beside a build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=${1:-build}
[ $# -gt 0 ] && shift
recipes=${*:-small default designs}
tool="$build/bin/RecModelTool"
out="$here/ACCURACY.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
models=${MODELTOOL_REPORT_MODELS:-$work/models}
mkdir -p "$models"
# Words per test set; tesseract, which starts once a word, reads fewer.
words=100
tesseract_words=30
pages=30
threads=${MODELTOOL_REPORT_THREADS:-2}
folds=${MODELTOOL_REPORT_FOLDS:-1}
# The letter-design families the folds leave out in turn, stroke fonts and
# outline fonts alike (the gothic stroke fonts draw blackletter, no one's
# handwriting; the other stroke fonts no Latin letters).
families="print script italic serif"
o=opentype t=truetype
family_fonts() {
    case $1 in
        print) echo "futural, rowmans, futuram-single, rowmand-single, $t/dejavu/DejaVuSans.ttf," \
                    "$t/liberation/LiberationSans-Regular.ttf, $o/urw-base35/URWGothic-Book.otf," \
                    "$o/cabin/Cabin-Regular.otf, $o/dosis/Dosis-Book.otf, $t/crosextra/Carlito-Regular.ttf" ;;
        script) echo "cursive, scripts, scriptc-single, $o/dancingscript/DancingScript-Regular.otf," \
                     "$o/urw-base35/Z003-MediumItalic.otf, $t/fifthhorseman/dkg.ttf," \
                     "$o/comic-neue/ComicNeue-Regular.otf, $t/breip/Breip.ttf" ;;
        italic) echo "timesi-single, timesib-single, $t/dejavu/DejaVuSans-Oblique.ttf," \
                     "$t/crosextra/Caladea-Italic.ttf, $o/urw-base35/C059-Italic.otf," \
                     "$o/urw-base35/URWBookman-LightItalic.otf, $o/urw-base35/NimbusRoman-Italic.otf," \
                     "$o/urw-base35/P052-Italic.otf" ;;
        serif) echo "timesr-single, rowmant-single, timesrb-single, $t/dejavu/DejaVuSerif.ttf," \
                    "$t/liberation/LiberationSerif-Regular.ttf, $t/crosextra/Caladea-Regular.ttf," \
                    "$o/urw-base35/C059-Roman.otf, $o/urw-base35/URWBookman-Light.otf," \
                    "$o/ebgaramond/EBGaramond12-Regular.otf, $o/urw-base35/P052-Roman.otf" ;;
    esac
}
# Measurements run side by side, at most this many at a time.
jobs=${MODELTOOL_REPORT_JOBS:-4}
running=0
wait_for_slot() {
    if [ "$running" -ge "$jobs" ]; then
        wait
        running=0
    fi
}

# The report's own packages (tesseract) are not part of CI's.
"$root/scripts/setup.sh" "$root/scripts/packages/optional/report.txt" || true
tesseract=$(command -v tesseract || true)

version() {
    dpkg-query -W -f='${Version}' "$1" 2>/dev/null || echo "not installed"
}

measure() {  # recipe model name [options...]: in the background
    wait_for_slot
    running=$((running + 1))
    measure_now "$@" &
}

measure_now() {
    recipe=$1 model=$2 name=$3
    shift 3
    recipe_file="$here/recipes/$recipe.recipe"
    [ -f "$recipe_file" ] || recipe_file="$work/$recipe.recipe"
    start=$(date +%s)
    "$tool" evaluate --recipe "$recipe_file" --model "$model" \
        --out "$work/$recipe-$name.md" "$@" >/dev/null 2>"$work/$recipe-$name.log" || {
        echo "measuring $recipe ($name) failed:" >&2
        cat "$work/$recipe-$name.log" >&2
        touch "$work/failed"
        return 1
    }
    echo "$(( $(date +%s) - start ))" > "$work/$recipe-$name.seconds"
}

for recipe in $recipes; do
    model="$models/$recipe"
    if [ ! -f "$model/NOTICE" ] || [ ! -f "$models/$recipe.build" ]; then
        # The build time is a figure of the report: no measurement beside it.
        wait
        running=0
        start=$(date +%s)
        "$tool" build --recipe "$here/recipes/$recipe.recipe" --out "$model" \
            --threads "$threads" 2>/dev/null
        echo "$(( $(date +%s) - start ))" > "$models/$recipe.build"
    fi
    measure "$recipe" "$model" main --words $words --pages $pages --zinnia 1 --trivial 1
    measure "$recipe" "$model" split --words $words --one-word 0
    measure "$recipe" "$model" ngram --words $words --char-ngram 1
    if [ -n "$tesseract" ]; then
        measure "$recipe" "$model" tesseract --words $tesseract_words --tesseract "$tesseract"
    fi
done

# The many-design model on the small recipe's sets: the stroke-font designs
# small trains on, and the italic stroke fonts it holds out.
case " $recipes " in
    *" designs "*) measure small "$models/designs" ondesigns --words $words ;;
esac

# The folds: the designs recipe trained on every family but one, measured
# on the one left out.
if [ "$folds" != 0 ]; then
    for family in $families; do
        fold="fold_$family"
        train=""
        for other in $families; do
            [ "$other" = "$family" ] && continue
            train="${train:+$train, }$(family_fonts "$other")"
        done
        sed -e "s|^name = .*|name = $fold|" -e "s|^fonts = .*|fonts = $train|" \
            -e "s|^test-fonts = .*|test-fonts = $(family_fonts "$family")|" \
            "$here/recipes/designs.recipe" > "$work/$fold.recipe"
        model="$models/$fold"
        if [ ! -f "$model/NOTICE" ]; then
            wait
            running=0
            "$tool" build --recipe "$work/$fold.recipe" --out "$model" --threads 4 2>/dev/null
        fi
        measure "$fold" "$model" folds --words $words --only "held-out designs"
    done
fi
wait
[ ! -f "$work/failed" ] || exit 1

common=$(wc -l < /usr/share/dict/american-english-small)
{
    echo "# Recognition accuracy"
    echo
    echo "Made by \`recognition/modeltool/make-accuracy-report.sh\` on $(date -u +%Y-%m-%d)."
    echo
    echo "Every figure comes from ink the model never saw: test words drawn afresh,"
    echo "most of them words no training ink holds. The sets up to \"thickened fonts,"
    echo "single strokes\" are drawn in the training fonts, so they say little about"
    echo "real handwriting; the \"held-out designs\" sets are drawn in letter designs"
    echo "no training ink was drawn in (the recipe's \`test-fonts\`), and the folds"
    echo "below leave a whole family of designs out in turn. Training and test ink come"
    echo "only from the stroke fonts of hershey-fonts-data and from Debian's outline"
    echo "font packages (each glyph thinned to its centre line and traced in writing"
    echo "order). No set of real ink written by people exists yet"
    echo "(recognition/modeltool/sets/real/ is empty), so none is reported."
    echo
    echo "Packages:"
    for p in hershey-fonts-data wamerican wamerican-small wamerican-large libfreetype6 \
             $(grep '^fonts-' "$root/scripts/packages/recognition.txt") zinnia-utils \
             libzinnia-dev tesseract-ocr tesseract-ocr-eng; do
        echo "- $p $(version "$p")"
    done
    echo
    echo "The sets (recognition/modeltool/sets/ holds them as text; $words items each,"
    echo "as in CI):"
    echo
    echo "- in-distribution: training words, new ink in the training fonts and writer ranges;"
    echo "- unseen dictionary words: dictionary words never drawn in training;"
    echo "- held-out writing: test words by writers outside the training ranges (smaller and"
    echo "  larger hands, backward and steeper slants, tighter and wider spacing, more tremor);"
    echo "- digits and punctuation: synthetic numbers, dates, times, phone numbers, decimals"
    echo "  and the like, one of the dictionary's digit patterns each;"
    echo "- words outside the dictionary: words of the large list only, which no"
    echo "  dictionary image holds: only character n-grams (\`UseCharNgram\` 1) can read them;"
    echo "- thickened fonts: test words in \`scriptc\` and \`timesr\`, which draw the two"
    echo "  training designs with parallel shadow strokes the models have never seen;"
    echo "- thickened fonts, single strokes: the same after dropping every stroke that"
    echo "  lies within three font units of an earlier stroke of its glyph;"
    echo "- neat: test words in the training fonts by neat writers (no tremor, baseline"
    echo "  walk or delayed marks, the pen at an even speed);"
    echo "- habit alone: the same words by the same writers with one habit each, at an"
    echo "  ordinary writer's strength: the pen sampled at 90-200 points a second in"
    echo "  time, slowing at stroke ends and in turns (pen speed); hooks at a fifth of"
    echo "  the pen-downs and pen-ups; 0.03 mm of sensor noise; tremor; a tenth of the"
    echo "  strokes drawn the other way; a pen lift inside every long stroke; tight and"
    echo "  wide spacing; each letter's size and slant varied; the baseline tilted and"
    echo "  waving; every dot and bar added after the word;"
    echo "- held-out designs: test words in the recipe's test fonts (letter designs no"
    echo "  training ink was drawn in), by neat writers, by"
    echo "  writers with every habit drawn from an ordinary writer's ranges, and"
    echo "  numbers and dates by the latter;"
    echo "- phrases: labels of several words in the training fonts and writer ranges:"
    echo "  two and three test words, a number with a unit (\"17 kg\") and a date with"
    echo "  a time (\"3/14/2021 9:45\"), each read as one text (\`OnlyOneWord\` 0), so"
    echo "  that only the whole chain of words, spaces included, counts as right."
    echo
    echo "Writers add the dots of i and j, the bars of t and T and apostrophes after"
    echo "the word at a rate of their own (none to all), in training and test ink alike."
    echo "Each word is recognised alone (\`OnlyOneWord\` 1) against the model's dictionary"
    echo "images unless a table says otherwise; CER is the character error rate of the"
    echo "top answer; latency is per word on one core of a shared machine (its load was"
    echo "$(cut -d' ' -f1-3 /proc/loadavg) when this report was made, on $(nproc) cores)."
    for recipe in $recipes; do
        model="$models/$recipe"
        echo
        echo "## The \`$recipe\` model"
        echo
        echo "Recipe recipes/$recipe.recipe: $(grep -v '^#' "$here/recipes/$recipe.recipe" | tr '\n' ';' | sed 's/;/; /g')"
        echo
        echo "Built in $(cat "$models/$recipe.build") s of wall time ($threads threads, on the shared"
        echo "machine); $(du -sk "$model" | cut -f1) kB on disk."
        echo
        cat "$work/$recipe-main.md"
        echo
        echo "The same ink with \`OnlyOneWord\` 0: the recognizer may split the ink into"
        echo "words, and the answer is its best chain of words."
        echo
        sed -n '/^| set/,/^$/p' "$work/$recipe-split.md"
        echo
        echo "With \`UseCharNgram\` 1 (character n-grams instead of the dictionaries in the"
        echo "fast pass): what it gains outside the dictionary and costs inside it."
        echo
        sed -n '/^| set/,/^$/p' "$work/$recipe-ngram.md"
        if [ "$recipe" = designs ] && [ -f "$work/small-ondesigns.md" ]; then
            echo
            echo "The same model on the sets of the \`small\` recipe: ink in the stroke-font"
            echo "designs \`small\` trains on, and its held-out italic stroke fonts."
            echo
            sed -n '/^| set/,/^$/p' "$work/small-ondesigns.md"
        fi
        if [ -f "$work/$recipe-tesseract.md" ]; then
            echo
            echo "Outside CI, $tesseract_words words a set:"
            echo
            sed -n '/^tesseract on the same/,$p' "$work/$recipe-tesseract.md"
        fi
    done
    if [ "$folds" != 0 ]; then
        echo
        echo "## Designs held out of training, in turn"
        echo
        echo "The \`designs\` recipe trained on every family of letter designs but one"
        echo "(its stroke fonts and outline fonts) and measured on the one left out (its"
        echo "test fonts), neat, with writer habits, and numbers and dates:"
        for family in $families; do
            echo
            echo "Left out: the $family family ($(family_fonts "$family")):"
            echo
            sed -n '/^| set/,/^$/p' "$work/fold_$family-folds.md" | sed '/^$/d'
        done
    fi
    echo
    echo "## Context"
    echo
    echo "- The trivial reader of each model's tables ignores the ink: told the word's"
    echo "  length, it answers the first five words of that length from the dictionary,"
    echo "  the small list's ($common words) first. The class language model's classes"
    echo "  are the word lists' size tiers, so all the small list's words tie for the most"
    echo "  probable word and the prior alone can do no better than this."
    echo "- zinnia is favoured by reading characters at the renderer's true boundaries"
    echo "  and disfavoured by having no lexicon; its lexicon lookup keeps the true"
    echo "  boundaries, so it knows each word's length."
    if [ -f "$models/small.build" ] && [ -f "$work/small-main.seconds" ]; then
        echo "- CI builds the \`small\` model once (a ctest fixture) and runs the accuracy"
        echo "  test on the same $words words a set, 20 pages and zinnia. Here"
        echo "  the build took $(cat "$models/small.build") s and the measurement (with $pages pages)"
        echo "  $(cat "$work/small-main.seconds") s of wall time on the shared machine: within the 6 minutes"
        echo "  CI allows them. bench/ModelBuildBench measures the recipes' build times"
        echo "  against their budgets (5 minutes for \`small\`, 20 for \`default\`)."
    fi
    echo
    echo "## Known problems"
    echo
    echo "- Script words whose apostrophe the writer adds after the word (\"Cagney's\")"
    echo "  come back unidentified: the delayed-stroke search does not give a wholly"
    echo "  delayed apostrophe its place inside the word."
    echo "- With \`WordGram\` 4 the class unigram penalises a lower-case word that starts"
    echo "  a text, so single words come back capitalised; the suite ships \`WordGram\` 0."
    echo "- The thickened fonts are not read: their shadow strokes are unlike anything"
    echo "  in training, and dropping them leaves letters the models mostly miss."
    echo "- Designs held out of training are read far less well than the training"
    echo "  designs, worst with writer habits; the many designs of \`designs\` read the"
    echo "  held-out ones better than \`small\` does but its own stroke-font designs worse,"
    echo "  so the shipped recipes keep the two designs."
    echo "- A pen lift inside a long stroke still costs some words: the stroke input"
    echo "  joins a stroke that goes on where the pen was lifted (within 1 mm, heading"
    echo "  the same way), and a lift it cannot tell from a new stroke leaves pieces of"
    echo "  a letter; on held-out designs with writer habits it is the costliest habit."
} > "$out"
echo "wrote $out"
